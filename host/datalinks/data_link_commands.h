#pragma once

// The commands a user runs on data links. Every command works on the
// current document's drawing; link names are compared without regard to
// case; a command reads all its answers before it changes anything, and a
// command that fails (a source that cannot be read, say) changes nothing:
// the processor rolls back what it did. Each command is one step for UNDO
// and REDO.
//
//   -DATALINK Create <name> <file> <sheet | ""> <range | "">
//       Makes a link to a spreadsheet's sheet (the first when none is
//       given) and range (A1 notation; the used cells when none is given).
//       The file is kept as given: a relative path is taken against the
//       drawing's folder.
//   -DATALINK Link <table id | New> <name>
//       Reads the link's source, sizes the table (an existing one by its
//       hexadecimal id, or a new one in model space) to it, links the whole
//       table and fills it.
//   -DATALINK Extract <name> <file> <sheet | ""> <range | "">
//       What the data-extraction feature makes: an anonymous link of its
//       adapter that fills linked table data of its own (kept under the
//       named-objects dictionary's "KORV_DATAEXTRACTION").
//   -DATALINK Repath <name> <file>
//       Gives the link a new source file, kept as given.
//   -DATALINK Remove <name>
//       Unlinks the link's tables (their cells keep what they show), takes
//       it out of the drawing's links and erases it.
//   DATALINKUPDATE <Update | Write> <names | *>
//       Update reads each link's source into its tables; Write writes each
//       link's table back into its source file.

#include "host/export.h"

class KrEdCommandStack;

namespace Korv::DataLinks {

// Host-internal, for the session: puts the commands above on the stack.
KORV_HOST_API void AddDataLinkCommands(KrEdCommandStack& stack);

}  // namespace Korv::DataLinks
