#pragma once

// The commands a user runs on model-review models, on the current
// document's drawing. They load KrBIMUnderlayZdx.zdx when its classes are
// not registered, and fail with a line saying so when it cannot be found.
// A command reads all its answers before it changes anything; each is
// undone and redone as one step (UNDO, REDO).
//
//   MODELATTACH <file> <model name | "">
//       Attaches a .PLD or .PLC file under the name (the file's name without
//       extension when none is given): a definition in the drawing's model
//       dictionary, loaded (the file's header read), and one model reference
//       in model space. The file is looked for as the definition looks for
//       it (the path as given, relative to the drawing's folder, then its
//       name in that folder). A file that is missing or no model-review file
//       of the kind its extension names fails the command with the reason,
//       and nothing stays. A name the drawing has already for the same file
//       adds another reference to it; for another file it is refused.
//   MODELDETACH <names>
//       Erases the named models ("A,B"; "*" for all): every model reference
//       that shows them, in model space, layouts and block definitions, and
//       then their definitions, which leave the dictionary. A model read
//       while the module was not loaded (a zombie) is refused: it stays as
//       the file had it.

#include "host/export.h"

class KrEdCommandStack;

namespace Korv::Models {

// Host-internal, for the session: puts the commands above on the stack.
KORV_HOST_API void AddModelCommands(KrEdCommandStack& stack);

}  // namespace Korv::Models
