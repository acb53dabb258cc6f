#pragma once

// The status request: each record's load status, in-memory and modified
// flags, after names, types and ids are filled (KorvanId). The statuses
// come from the document's reference graph: while the document's request
// cache is enabled, the graph the cache keeps (built then if it has none,
// as the children requests build it), so that the requests of one report
// agree and the graph is built once; otherwise a graph built afresh for the
// request, under the document's lock with its modification state kept, and
// dropped when it ends. Each record then gets its status step
// (record_status.h) with `option`. Main thread only.

#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrApDocument;

namespace Request {

KRX_API void KorvanStatus(KrApDocument const& document, std::vector<Attachment::FileData>& records, int option);
KRX_API void KorvanStatus(KrApDocument const& document, Attachment::FileData& record, int option);

}  // namespace Request
