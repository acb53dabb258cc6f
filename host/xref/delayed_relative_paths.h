#pragma once

// References whose relative saved path waits for their drawing to have a
// folder. A drawing that was never saved has no folder to make a path
// relative to; a module that wants a reference stored relative marks it, and
// when the drawing is first written to a file (KrDbDatabase::saveAs) the
// host turns each marked reference's saved path into the path relative to
// that file's folder (ConstructRelativePath, host/xref/relative_path.h)
// before it writes, so the file holds the relative path. A reference the
// host cannot relate to the folder (another drive, say) keeps its path. A
// failed save puts the old paths back and keeps the marks; a good one drops
// them. Main thread only.

#include "host/db/object_id.h"
#include "host/export.h"
#include "host/rx/error_status.h"

// Marks the reference whose block is `referenceBlock`: eOk; eNullObjectId
// for a null id; eXrefNotAReference (host/xref/xref_settings.h) for an id
// that names no attached drawing's block. Marking one twice marks it once.
KORV_HOST_API Korv::ErrorStatus kredMarkForDelayXRefRelativePathResolve(KrDbObjectId const& referenceBlock);

namespace Korv::Xref {

// Whether the reference is marked and its path not yet made relative.
KORV_HOST_API bool IsMarkedForDelayedRelativePath(KrDbObjectId const& referenceBlock);

}  // namespace Korv::Xref
