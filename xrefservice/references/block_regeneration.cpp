/*
 * Marks the references of one block as modified, and climbs the xref graph to do the same for the
 * blocks of its ancestors. The climb keeps its own stack instead of recursing and hands the block
 * id of each first-level node to RegenBlockReferences. Nodes that are not first level are passed
 * through, so their parents are still reached.
 */
#include "xrefservice/references/block_regeneration.h"

#include <unordered_set>
#include <vector>

#include "host/db/block_reference.h"
#include "host/db/block_table_record.h"
#include "host/db/xref_graph_node.h"
#include "xrefservice/references/scoped_open.h"

namespace ZdxUtil::BlockTableRecord {

using Detail::ScopedOpen;

Korv::ErrorStatus RegenCurrentAndAncestorBlockRefs(KrDbXrefGraphNode* node) {
  if (node == nullptr) return kNullGraphNode;
  // Depth first up the incoming edges, in order, each node once: a node
  // met again was done (successfully, or the walk would have ended).
  std::unordered_set<const KrDbXrefGraphNode*> done{node};
  // Each entry holds a node and the next incoming edge to follow, where -1 means the node itself
  // comes first. A node with two parents is visited with -1, 0 and 1, then popped at 2.
  std::vector<std::pair<KrDbXrefGraphNode*, int>> pending{{node, -1}};
  Korv::ErrorStatus status = Korv::eOk;
  while (!pending.empty()) {
    KrDbXrefGraphNode* const current = pending.back().first;
    int const next = pending.back().second++;
    if (next < 0) {
      if (current->isFirstLevel()) {
        status = RegenBlockReferences(current->btrId());
        if (status != Korv::eOk) return status;
      }
      continue;
    }
    if (next >= current->numIn()) {
      pending.pop_back();
      continue;
    }
    KrDbXrefGraphNode* const parent = current->in(next);
    if (parent != nullptr && done.insert(parent).second) pending.emplace_back(parent, -1);
  }
  return status;
}

Korv::ErrorStatus RegenBlockReferences(const KrDbObjectId& recordId) {
  if (recordId.isNull()) return Korv::eNullObjectPointer;
  ScopedOpen<KrDbBlockTableRecord> const record(recordId, KrDb::kForWrite);
  if (!record) return record.status();
  KrDbObjectIdArray references;
  if (Korv::ErrorStatus const status = record->getBlockReferenceIds(references, false, false);
      status != Korv::eOk) {
    return status;
  }
  // The loop changes no status, so a block without references, or with none that could be opened,
  // also gives eOk.
  for (KrDbObjectId const& id : references) {
    ScopedOpen<KrDbBlockReference> const reference(id, KrDb::kForWrite);
    if (reference) reference->assertWriteEnabled(true, true);
  }
  return Korv::eOk;
}

}  // namespace ZdxUtil::BlockTableRecord
