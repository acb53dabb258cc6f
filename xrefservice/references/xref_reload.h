#pragma once

// Reload and unload of attached drawings through the host's reference
// functions (host/xref/xref_operations.h), on the current document's
// drawing and under whatever document lock the caller holds. A file record
// names its reference by its host object id (the reference's block table
// record) or, when the id is null, by its full file name: the block is
// then the one whose path is that file (BlockTableRecord::GetXrefBtrName),
// and an empty name is passed on for the host to refuse. Statuses are the
// host's, unchanged. Main thread only.

#include <vector>

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrDbDatabase;

namespace ZdxUtil::Xref {

// Re-reads the reference's file (and everything nested in it) from disk.
KRX_API Korv::ErrorStatus Reload(const KrDbObjectId& recordId);
KRX_API Korv::ErrorStatus Reload(const KrDbDatabase& database, const Attachment::FileData& record);

// One host call for all the records' ids, in record order, null ids
// included (the host then refuses the whole list).
KRX_API Korv::ErrorStatus ReloadAll(const std::vector<Attachment::FileData>& records);
// One host call per record: `statuses` ends with one status per record, in
// record order, whatever fails; the result is the first that is not eOk.
KRX_API Korv::ErrorStatus ReloadAll(const std::vector<Attachment::FileData>& records,
                                    std::vector<Korv::ErrorStatus>& statuses);

// Unloads the reference found by the record's full file name (its id is
// not used).
KRX_API Korv::ErrorStatus Unload(const KrDbDatabase& database, const Attachment::FileData& record);

}  // namespace ZdxUtil::Xref
