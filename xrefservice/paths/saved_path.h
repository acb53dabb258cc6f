#pragma once

// Rewriting the path that a drawing stores for an attached drawing (its
// saved path), for the data-management add-in when it moves a referenced
// file or points a reference elsewhere: it asks getNewRelativeSavedPath for
// the path to store, then ModifyXrefSavedPath to store it and reload the
// reference. Main thread only.

#include <string>

#include "host/db/object_id.h"
#include "host/util/kr_string.h"
#include "xrefservice/export.h"

class KrApDocument;

namespace KrxUtil {

// Writes `newSavedPath` into the attached drawing's block `reference` and
// reloads it, inside a modeless operation on `document` named "External
// References" and `localCommandName` (locked for write; its own transaction
// when none is active; undo recorded). True when the path was written and
// the reload answered eOk; then the display is brought up to date: "_.regen"
// is queued when the document can take a queued command now, else an empty
// prompt is written. False when the block cannot be opened for write (erased
// blocks are not), is no attached drawing's (left as it was), or the reload
// failed (the new path stays written). Exceptions of the host pass through;
// the operation ends on every path.
KRX_API bool ModifyXrefSavedPath(KrApDocument& document, const KrDbObjectId& reference,
                                 const std::wstring& newSavedPath, const std::wstring& localCommandName);

// The path to store for a reference whose file is `fullPath`: `savedPath`
// itself unless the host's REFPATHTYPE is 1 (relative paths). With 1: while
// the current drawing has never been saved the reference is marked, so the
// host makes its path relative once the drawing has a folder, and
// `savedPath` comes back; otherwise `fullPath` relative to the current
// document's folder (the remote address's folder for a local copy of a
// remote file; the document's prefix for an automatic-save file), or
// `savedPath` when the host cannot relate the two. Never fails.
KRX_API KrString getNewRelativeSavedPath(const KrDbObjectId& reference, const KrString& savedPath,
                                         const KrString& fullPath);

}  // namespace KrxUtil
