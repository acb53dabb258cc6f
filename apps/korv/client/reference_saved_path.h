#pragma once

// Giving one of a drawing's references another saved path and loading it
// from there, kind by kind, through the module's handlers: images,
// underlays, point clouds (both generations) and models through their
// definitions, each reloaded by its kind's handler when it was loaded (one
// that was not loaded stays so); data links and data extractions through
// the data-link handler's repath. Attached drawings are not among them:
// their path is ModifyXrefSavedPath's job, which reloads them itself.
//
// korv pack (in a packed copy, outside any command) and the REPATH command
// (inside its one undo group) both come here; the caller brackets the work
// as its context needs (pack with a modeless operation), so that what is
// changed is recorded by the host's undo where a command is running.

#include <string>

#include "xrefservice/records/file_data.h"

namespace Korv::Cli {

struct SavedPathStored {
  // The reference took the new saved path.
  bool taken = false;
  // It was loaded, and loading it from the new path did not succeed.
  bool reloadFailed = false;
};

// Whether the kind is one SetSavedPathAndReload handles.
bool SetsSavedPathHere(int type);

// `savedPath` is what the drawing stores (absolute or relative to the
// drawing's folder), `fullPath` where that is; a data link is repathed to
// the full path and keeps the relative one as its saved path. Opens the
// reference for write and closes it again; leaves nothing open.
SavedPathStored SetSavedPathAndReload(Attachment::FileData const& record, std::wstring const& savedPath,
                                      std::wstring const& fullPath);

}  // namespace Korv::Cli
