#pragma once

// How the host's reference states become the repository-facing status of a
// file record, and how what the local disk says of a file goes into one.

#include <cstdint>

#include "host/db/xref_status.h"
#include "host/platform/win_types.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/records/file_data_status.h"

class KrDbXrefGraphNode;

namespace Attachment {

// not an xref -> NotAnXref, resolved -> Loaded, unloaded -> Unloaded,
// unreferenced -> Unreferenced, file not found -> NotFound, unresolved ->
// Unresolved. A value the host does not define gives None.
KRX_API Coffra::FileDataStatus::Value GetFileDataStatus(KrDb::XrefStatus status);

// The node's reference status as above, then refined:
// - NotFound or Unresolved by why the read failed (the read substatus):
//   1 -> ReadFailure1; 37, 434, 435 -> ReadFailure2; 190, 314 ->
//   ReadFailure3; 72-75 -> ReadFailure4; 77, 433, 500-502 -> ReadFailure5;
//   any other substatus leaves it;
// - Unreferenced on a node marked as lying in an unresolved tree ->
//   UnreferencedInUnresolvedTree (so mark the graph's unresolved trees first);
// - Loaded with a newer file available (notification status 4) ->
//   NeedsReload.
KRX_API Coffra::FileDataStatus::Value GetFileDataStatus(KrDbXrefGraphNode const& node);

// The status to show for a record, which is also stored in it (present).
// A record whose stored type value is ActiveDwg gives None (NoneAlternate
// under `alternate`) and is not changed. Otherwise the stored status (None
// when absent), with UnreferencedNotFound read as Unreferenced and Loaded
// read as NeedsReload when the most-recent set names the local file but not
// the memory copy; under `alternate`, None, Loaded (and 13) and Unloaded
// then become their alternate forms. `alternate` is the repository side's
// choice of form; this module gives it no further meaning.
KRX_API Coffra::FileDataStatus::Value GetFileDataStatus(FileData& record, bool alternate);

// Stores what the local disk says of the record's file: the checksum (a
// non-zero one makes local true) and the last-write time (SetLocalTime: an
// all-zero time makes the local time absent, any other makes local true).
KRX_API void SetLocalFileInfo(FileData& record, SYSTEMTIME const& lastWriteTime, std::int64_t checkSum);

}  // namespace Attachment
