#pragma once

// The commands of the host's feature folders (attached drawings, images,
// underlays, ...). The command processor knows none of them by name: each
// folder registers its set once, when the host library is loaded, with a
// static CommandSetRegistration in the file that defines the commands, so
// that the application layer never includes the layers above it.
//
//   namespace { Korv::App::CommandSetRegistration const registration{&AddImageCommands, &AfterUndo}; }
//
// The processor adds every registered set to the command stack after its
// own commands, in registration order, and calls each set's afterUndo once
// an undo, a redo or the roll-back of a failed command is done with a
// database (what undo brought back may need loading again), and each set's
// afterSave once a drawing is saved under a new name (a set may have
// something to say about what the new place means for the drawing).

#include <string>
#include <vector>

#include "host/export.h"

class KrDbDatabase;
class KrEdCommandStack;

namespace Korv::App {

struct CommandSet {
  void (*addCommands)(KrEdCommandStack& stack) = nullptr;
  // May be null: the set has nothing to do after an undo.
  void (*afterUndo)(KrDbDatabase& database) = nullptr;
  // May be null. `previousFile` is the host path it had before ("" for a
  // drawing never saved).
  void (*afterSave)(KrDbDatabase& database, std::wstring const& previousFile) = nullptr;
};

// Registers a set; registering the same addCommands twice keeps one.
KORV_HOST_API void RegisterCommandSet(CommandSet set);
// Every registered set, in registration order.
KORV_HOST_API std::vector<CommandSet> const& RegisteredCommandSets();
// Tells every set's afterUndo that an undo or redo is done with `database`.
KORV_HOST_API void ResolveAfterUndo(KrDbDatabase& database);
// Tells every set's afterSave that `database`, once `previousFile`, was saved
// under its new file name.
KORV_HOST_API void TellSavedUnderNewName(KrDbDatabase& database, std::wstring const& previousFile);

// Registers a set when constructed (a namespace-scope static).
class CommandSetRegistration {
 public:
  explicit CommandSetRegistration(void (*addCommands)(KrEdCommandStack&),
                                  void (*afterUndo)(KrDbDatabase&) = nullptr,
                                  void (*afterSave)(KrDbDatabase&, std::wstring const&) = nullptr) {
    CommandSet set;
    set.addCommands = addCommands;
    set.afterUndo = afterUndo;
    set.afterSave = afterSave;
    RegisterCommandSet(set);
  }
};

}  // namespace Korv::App
