#include "host/app/command_set.h"

namespace Korv::App {
namespace {

// Function-local, so that registrations from static initialisers of any
// file of the library find it built.
std::vector<CommandSet>& Sets() {
  static std::vector<CommandSet> sets;
  return sets;
}

}  // namespace

void RegisterCommandSet(CommandSet set) {
  if (set.addCommands == nullptr) return;
  for (CommandSet const& known : Sets()) {
    if (known.addCommands == set.addCommands) return;
  }
  Sets().push_back(set);
}

std::vector<CommandSet> const& RegisteredCommandSets() { return Sets(); }

void ResolveAfterUndo(KrDbDatabase& database) {
  for (CommandSet const& set : Sets()) {
    if (set.afterUndo != nullptr) set.afterUndo(database);
  }
}

void TellSavedUnderNewName(KrDbDatabase& database, std::wstring const& previousFile) {
  for (CommandSet const& set : Sets()) {
    if (set.afterSave != nullptr) set.afterSave(database, previousFile);
  }
}

}  // namespace Korv::App
