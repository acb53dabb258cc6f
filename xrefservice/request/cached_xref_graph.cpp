#include "xrefservice/request/cached_xref_graph.h"

#include "host/app/document.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/hostutil/auto_doc_lock.h"
#include "xrefservice/hostutil/auto_push_pop_dbmod.h"
#include "xrefservice/references/xref_graph_builders.h"
#include "xrefservice/request/doc_data.h"

namespace Request {

void BuildXrefGraph(KrDbDatabase const& database, KrApDocument const& document, KrDbXrefGraph& graph) {
  // Building the graph is no change of the user's; the lock is the
  // document's, and the host changes nothing it would save.
  KrApDocument& host = const_cast<KrApDocument&>(document);
  KrxUtil::AutoPushPopDBMOD const dbmod(host);
  Coffra::AutoDocLock const lock(&host);
  static_cast<void>(ZdxUtil::GetHostDwgXrefGraph(database, graph, true));
  graph.markUnresolvedTrees();
}

boost::shared_ptr<KrDbXrefGraph> CachedXrefGraph(KrDbDatabase const& database, KrApDocument const& document) {
  exkr_service::RequestCache& cache = exkr_service::CDocData::docData(document).Cache();
  if (cache.Graph() != nullptr) return cache.Graph();
  boost::shared_ptr<KrDbXrefGraph> const graph(new KrDbXrefGraph);
  cache.SetGraph(graph);
  BuildXrefGraph(database, document, *graph);
  return graph;
}

}  // namespace Request
