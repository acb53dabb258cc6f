#pragma once

// Opening a reference file as a document of its own, and giving back the
// host's lock on a reference file. Main thread only.

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"

class KrApDocument;

namespace KrxUtil {

// Opens the file of the reference as a document: with several documents,
// through the host's reference-file opener (krdb::OpenXrefFile, made
// current); with a single document, the path opened in its place. The
// status of the call chosen.
KRX_API Korv::ErrorStatus XOpenFile(const KrDbObjectId& referenceId, const Util::AbsoluteFilePath& path);

namespace Xref {

// Status 431: nothing was released.
inline constexpr Korv::ErrorStatus kNothingReleased = static_cast<Korv::ErrorStatus>(431);

// Gives back the lock the host holds on a loaded reference's file, so that
// others may write it. Only for a reference loaded under load control 1
// (the file stays locked while loaded), unless `force`. kNothingReleased
// when the reference's file was not locked or the lock could not be taken
// over; else the release's status. While the host takes the lock over the
// document's data carries the reference-file-lock flag.
KRX_API Korv::ErrorStatus Unlock(const KrApDocument& document, const KrDbObjectId& referenceId, bool force);

}  // namespace Xref
}  // namespace KrxUtil
