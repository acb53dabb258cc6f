#pragma once

// Making the host redraw the block references of a reference that changed
// (after a reload, say) and of every drawing that contains it. Main thread
// only.

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"

class KrDbXrefGraphNode;

namespace ZdxUtil::BlockTableRecord {

// Status 506: no graph node was given.
inline constexpr Korv::ErrorStatus kNullGraphNode = static_cast<Korv::ErrorStatus>(506);

// Regenerates the block references of `node`'s block when it is attached
// directly to the host drawing, then does the same for each drawing that
// attaches it (its incoming nodes, in order), climbing to the root. Each
// drawing is done once, however many routes lead to it and even when the
// references form a cycle. The first failure ends the walk and is the
// result; kNullGraphNode for null.
KRX_API Korv::ErrorStatus RegenCurrentAndAncestorBlockRefs(KrDbXrefGraphNode* node);

// Marks every block reference that inserts the block (at any depth of
// insertion) modified, so that the host redraws it; a reference that
// cannot be opened for write (on a locked layer, say) is left alone.
// eNullObjectPointer (15) for a null id, else the status of opening the
// record for write or of collecting its references.
KRX_API Korv::ErrorStatus RegenBlockReferences(const KrDbObjectId& recordId);

}  // namespace ZdxUtil::BlockTableRecord
