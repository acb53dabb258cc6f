#pragma once

// The commands a user runs on underlays. Each works on the current
// document's drawing; definitions are named by their key in their class's
// dictionary (without regard to case; a list is comma-separated, "*" names
// all). A command reads its answers before it changes anything; a command
// that fails (a file that does not load when attaching) is rolled back by
// the host. Every command is one undo step.
//
//   PDFATTACH <file> <page | "">       (an empty page is page 1)
//   DWFATTACH <file> <sheet | "">      (an empty sheet is the first one)
//   DGNATTACH <file> <model | "">      (an empty model is "Default")
//       The file is looked for as attached drawings' files are and must
//       load (host/underlays/underlay_definition.h). A definition of that
//       file and item is reused; else one is made under the key
//       "<file name>-<item>" (made unique with " (2)", ...). A reference
//       showing it is added to model space.
//   -PDF Detach <names>     (-DWF, -DGN the same for their kinds)
//       Erases the definitions and every reference that shows them.
//   -PDF Unload <names>
//   -PDF Reload <names>
//       Lets the files go, or reads them again (a file that no longer
//       loads is reported and leaves its definition unloaded).
//
// The editor's reactors hear the command's start and end; the database's
// reactors hear the definitions and references appended, changed and
// erased.

#include "host/export.h"

class KrEdCommandStack;

namespace Korv::Underlays {

KORV_HOST_API void AddUnderlayCommands(KrEdCommandStack& stack);

}  // namespace Korv::Underlays
