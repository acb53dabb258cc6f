#include "xrefservice/request/korvan_status.h"

#include <boost/shared_ptr.hpp>

#include "host/app/document.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/request/cached_xref_graph.h"
#include "xrefservice/request/doc_data.h"
#include "xrefservice/request/korvan_id.h"
#include "xrefservice/request/record_status.h"
#include "xrefservice/state/document_queries.h"

namespace Request {

namespace {

// While the add-in keeps the document's request cache enabled, its requests
// share the graph the cache keeps (the one the children requests walk), so
// that a report of several requests builds it once; otherwise a graph of
// the moment, dropped when the request ends.
boost::shared_ptr<KrDbXrefGraph const> StatusGraph(KrDbDatabase const& database, KrApDocument const& document) {
  if (exkr_service::CDocData::docData(document).Cache().Enabled()) return CachedXrefGraph(database, document);
  boost::shared_ptr<KrDbXrefGraph> const graph(new KrDbXrefGraph);
  BuildXrefGraph(database, document, *graph);
  return graph;
}

}  // namespace

void KorvanStatus(KrApDocument const& document, std::vector<Attachment::FileData>& records, int option) {
  KorvanId(document, records);
  KrDbDatabase const* const database = document.database();
  if (database == nullptr) return;
  boost::shared_ptr<KrDbXrefGraph const> const graph = StatusGraph(*database, document);
  bool const dgn = KrxUtil::IsDGNPartiallySupported();
  for (Attachment::FileData& record : records) RecordStatus(record, *graph, option, dgn);
}

void KorvanStatus(KrApDocument const& document, Attachment::FileData& record, int option) {
  std::vector<Attachment::FileData> records{record};
  KorvanStatus(document, records, option);
  record = records.front();
}

}  // namespace Request
