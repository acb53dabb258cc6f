#include "xrefservice/request/korvan_status.h"

#include "host/app/document.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/request/cached_xref_graph.h"
#include "xrefservice/request/korvan_id.h"
#include "xrefservice/request/record_status.h"
#include "xrefservice/state/document_queries.h"

namespace Request {

void KorvanStatus(KrApDocument const& document, std::vector<Attachment::FileData>& records, int option) {
  KorvanId(document, records);
  KrDbDatabase const* const database = document.database();
  if (database == nullptr) return;
  KrDbXrefGraph graph;
  BuildXrefGraph(*database, document, graph);
  bool const dgn = KrxUtil::IsDGNPartiallySupported();
  for (Attachment::FileData& record : records) RecordStatus(record, graph, option, dgn);
}

void KorvanStatus(KrApDocument const& document, Attachment::FileData& record, int option) {
  std::vector<Attachment::FileData> records{record};
  KorvanStatus(document, records, option);
  record = records.front();
}

}  // namespace Request
