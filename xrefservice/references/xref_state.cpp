/*
 * Answers two questions about a file record: whether its reference is unloaded, read from the
 * block table record's status, and whether it is nested, read from a freshly built reference
 * graph. Nothing is kept between calls.
 */
#include "xrefservice/references/xref_state.h"

#include "host/db/block_table_record.h"
#include "host/db/host_application_services.h"
#include "host/util/order.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/xref_graph_builders.h"

namespace ZdxUtil::Xref {

bool IsUnloaded(const Attachment::FileData& record) {
  return BlockTableRecord::Status(record.KrdbObjectId()) == KrDb::kUnloaded;
}

bool IsNested(const KrDbDatabase& database, const Attachment::FileData& record) {
  KrDbDatabase const* const working = krdbHostApplicationServices()->workingDatabase();
  KrDbXrefGraph graph;
  Korv::ErrorStatus const status =
      &database == working ? GetXrefGraph(database, graph, true) : GetHostDwgXrefGraph(database, graph, true);
  if (status != Korv::eOk) return false;
  std::wstring const name = record.FileNameWithoutExtension();
  for (int i = 0; i < graph.numNodes(); ++i) {
    KrDbXrefGraphNode const* const node = graph.xrefNode(i);
    // The current drawing's own node is not an attachment, so a file with the same base name must
    // not match it.
    if (node == nullptr || node->database() == working) continue;
    // With host -> A -> C, A is first level and gives false, while C gives true.
    if (Util::Order(node->name(), name, 0, 1) == 0) return !node->isFirstLevel();
  }
  return false;
}

}  // namespace ZdxUtil::Xref
