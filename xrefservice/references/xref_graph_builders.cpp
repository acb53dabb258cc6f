/*
 * Picks who builds a reference graph: the mechanical vertical when its add-in is loaded, else the
 * host. The ZdxUtil functions make that choice on each call, and krdb::GetHostDwgXrefGraph is the
 * host's route, which adds cycle breaking when ghosts are asked for.
 */
#include "xrefservice/references/xref_graph_builders.h"

#include "host/app/doc_lock.h"
#include "host/app/document_manager.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_operations.h"
#include "xrefservice/mechanical_bridge/mechanical_bridge.h"
#include "xrefservice/module_registry/module_registry.h"

namespace krdb {

Korv::ErrorStatus GetHostDwgXrefGraph(const KrDbDatabase& database, KrDbXrefGraph& graph, bool includeGhosts) {
  Korv::ErrorStatus const status = krdbGetHostDwgXrefGraph(&database, graph, includeGhosts, true);
  // Without ghosts the graph is returned with whatever cycles it has, so callers that walk it must
  // cope with them.
  if (status != Korv::eOk || !includeGhosts) return status;
  return krdbXrefBreakCycles(&database, graph, false, false, true);
}

}  // namespace krdb

namespace ZdxUtil {

namespace {
bool MechanicalVerticalPresent() { return Module::IsLoaded(Module::kKrmAddin); }
}  // namespace

Korv::ErrorStatus GetXrefGraph(const KrDbDatabase& database, KrDbXrefGraph& graph, bool includeGhosts) {
  if (MechanicalVerticalPresent()) return KredMechGetCurDwgXrefGraph(graph, includeGhosts);
  KrApDocManager const* const manager = krDocManagerPtr();
  // The builder below takes no database; `database` only picks the document to lock, and the lock
  // lasts until the builder has returned.
  KrAxDocLock const lock(manager != nullptr ? manager->document(&database) : nullptr);
  return kredGetCurDwgXrefGraph(graph, includeGhosts);
}

Korv::ErrorStatus GetHostDwgXrefGraph(const KrDbDatabase& database, KrDbXrefGraph& graph, bool includeGhosts) {
  if (MechanicalVerticalPresent()) {
    // The vertical's interface takes the database as changeable; it only
    // reads it to build the graph.
    return KrdbMechGetHostDwgXrefGraph(const_cast<KrDbDatabase*>(&database), graph, includeGhosts);
  }
  return krdb::GetHostDwgXrefGraph(database, graph, includeGhosts);
}

}  // namespace ZdxUtil
