#pragma once

// The underlays and point clouds of one drawing as a list of records, for
// callers that show a drawing's dependencies (korv tree): one record per
// definition of the drawing itself (not of its attached drawings), in the
// order DWF, DGN, PDF underlays, first- and second-generation point clouds,
// each kind in its dictionary's order. A record holds the definition's id,
// its file type, its full file name (the name the host found, else the
// saved name), its display name (the dictionary key, after the attached
// drawing's block name and "|" for a drawing loaded as a reference) and its
// status:
//
//   Loaded (1)            loaded, shown by at least one entity
//   Unloaded (2)          not loaded, shown, its file is there
//   NotFound (5)          not loaded, shown, its file is not found
//   UnloadedNotFound (15) an underlay not loaded, shown, whose file was
//                         found but cannot be read now
//   Unreferenced (7)      shown by no entity, or not a definition this host
//                         can open (a zombie)
//   Unresolved (8)        a DGN underlay where DGN files cannot be read
//
// as the status request rules for these kinds. Main thread only; nothing
// is left open.

#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrDbDatabase;

namespace ZdxUtil {

KRX_API std::vector<Attachment::FileData> ListUnderlaysAndPointClouds(const KrDbDatabase& database);

}  // namespace ZdxUtil
