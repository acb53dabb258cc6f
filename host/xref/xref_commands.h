#pragma once

// The commands a user runs on attached drawings, and what each tells the
// editor's reactors (host/app/editor_reactor.h) between commandWillStart
// and commandEnded. Every command works on the current document's drawing
// and its own references (blocks of that drawing, not of drawings loaded
// for it); names are block names, compared without regard to case; a list
// of names is separated by commas, and "*" names every reference of the
// drawing. A command reads all its answers before it changes anything, so
// a wrong answer or a cancel changes nothing and tells no reference
// notification.
//
//   XATTACH <file> <block name | ""> <Attach | Overlay | "">
//   -XREF Attach <file> <block name | "">      (XREF is the same command)
//   -XREF Overlay <file> <block name | "">
//       The file is searched for as a reference's file is (a path as given,
//       relative to the drawing's folder, the file name in the drawing's
//       folder, the reference search path) and must be a readable drawing;
//       the block is named after the file when no name is given. A new
//       block keeps the path as given (saved path) and the overlay flag,
//       and one instance in model space is added; the drawing is loaded
//       with what it attaches. When the drawing already has a reference of
//       that name to that file (or, without a name, any reference to that
//       file), the attach adds an instance to it instead.
//         referenceSubcommandStarts(kXrefAttach | kXrefOverlay, [reused block])
//         attachItem | overlayItem (host, kXrefBegins, full path)
//         -- the block is made --
//         attachItem | overlayItem (host, kXrefItemChanged, full path)
//         -- the instance is added, the drawing loaded --
//         attachBegins(host, full path, loaded database), attachOver(host),
//         attachTerminator(block)   (the block is the terminator block)
//         attachItem | overlayItem (host, kXrefEnded, full path)
//       A drawing that turns out unreadable ends with kXrefAborted and the
//       command fails (what it made is taken back).
//   -XREF Detach <names>
//       Erases the references' blocks and every instance of them; what only
//       they attached is unloaded.
//         referenceSubcommandStarts(kXrefDetach, blocks)
//         detachItem(host, kXrefBegins, null)
//         per block: detachItem kXrefItemWillChange, -- erased --, kXrefItemChanged
//         detachItem(host, kXrefEnded, null)
//   -XREF Reload <names>
//       Reads the files again (an unloaded reference is loaded again).
//         referenceSubcommandStarts(kXrefReload, blocks)
//         reloadItem(host, kXrefBegins, null)
//         per block: reloadItem kXrefItemWillChange
//         -- reloaded --
//         per block: reloadItem kXrefItemChanged
//         reloadItem(host, kXrefEnded, null)
//   -XREF Unload <names>
//       The same with unloadItem and kXrefUnload; the unloaded flag is set.
//   -XREF Path <name> <new path>
//       Gives the reference a new saved path and reloads it from there (a
//       path that names no file is kept: the status says file not found).
//         referenceSubcommandStarts(kXrefPath, [block])
//         pathItem(kXrefBegins, block, new path)
//         pathItem(kXrefItemWillChange, block, new path)
//         -- the path is changed, the reference reloaded --
//         pathItem(kXrefItemChanged, block, full path)
//         pathItem(kXrefEnded, block, full path)
//   -XREF Bind <names>
//       As BIND (host/xref/bind_command.h).
//   INSERT <block name>
//       Adds an instance of the block (of a reference or not) to model
//       space; a reference that had no instance is loaded. No reference
//       notification: the database's reactors see the new block reference.
//   ERASE (the host's command) erases instances; the reference stays
//       attached and loaded, as its block stays in the drawing.
//
// Each command is undone and redone as one step (UNDO, REDO): the blocks
// and instances come back or go, and the drawing's references are then
// loaded again as the restored blocks say (ResolveAfterUndo).

#include <string>

#include "host/db/object_id_array.h"
#include "host/export.h"

class KrDbDatabase;
class KrEdCommandStack;

namespace Korv::Xref {

// Host-internal, for the session: puts the commands above on the stack.
KORV_HOST_API void AddReferenceCommands(KrEdCommandStack& stack);

// Host-internal, for the commands of the folder: reads a list of the
// current drawing's references (names as above); kEdError, with the name
// printed, when one names none.
KORV_HOST_API int AskReferenceNames(const wchar_t* prompt, KrDbObjectIdArray& ids);
// The current document's drawing; null when there is none.
KORV_HOST_API KrDbDatabase* CurrentReferenceHost();

// Host-internal, after undo or redo played in `database` (or its host
// drawing): the references of the host drawing are resolved again from
// what its blocks now say (LoadAll): a block taken back lets go of its
// loaded drawing, a block brought back loads its drawing again. Does
// nothing for a drawing without references.
KORV_HOST_API void ResolveAfterUndo(KrDbDatabase& database);

// Host-internal, after `database` was saved under a new name (it was
// `previousFile`): relative saved paths now resolve from the new folder, so
// the references whose file was found from the old folder and is not from
// the new one are named in a warning on the command line. The paths are
// left as they are: the user decides (-XREF Path).
KORV_HOST_API void WarnOfLostReferences(KrDbDatabase& database, std::wstring const& previousFile);

}  // namespace Korv::Xref
