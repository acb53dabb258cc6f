#pragma once

// The status step of the status request: one record's load status,
// in-memory and modified flags, from its host object and the document's
// reference graph, by the record's stored file type. Statuses are set with
// FileData::SetFileDataStatus, so Unreferenced never replaces a stored
// UnreferencedInUnresolvedTree.
//
// `option` 2 switches off the dead-parents test of attached drawings; 14
// forces UnreferencedInUnresolvedTree on images, underlays, point clouds
// and models. Objects that cannot be opened give (mostly) Unreferenced;
// nothing is thrown for them. Nothing opened here stays open.

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrDbObjectId;
class KrDbXrefGraph;

namespace Request {

inline constexpr int kStatusOptionNoDeadParents = 2;
inline constexpr int kStatusOptionInUnresolvedTree = 14;

KRX_API void RecordStatus(Attachment::FileData& record, KrDbXrefGraph const& graph, int option,
                          bool dgnPartiallySupported);

// Every drawing that attaches the reference is itself dead (unloaded, not
// found, unresolved, or unreferenced with only dead parents).
KRX_API bool HasOnlyDeadParents(KrDbObjectId const& id, KrDbXrefGraph const& graph, int option);
// No resolved chain of drawings leads from the host drawing to the reference.
KRX_API bool IsDetached(KrDbObjectId const& id, KrDbXrefGraph const& graph);

}  // namespace Request
