#pragma once

// The status request: each record's load status, in-memory and modified
// flags, after names, types and ids are filled (KorvanId). The document's
// reference graph is built afresh for it (not the cached one), under the
// document's lock with its modification state kept, and dropped when the
// request ends; each record then gets its status step (record_status.h)
// with `option`. Main thread only.

#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrApDocument;

namespace Request {

KRX_API void KorvanStatus(KrApDocument const& document, std::vector<Attachment::FileData>& records, int option);
KRX_API void KorvanStatus(KrApDocument const& document, Attachment::FileData& record, int option);

}  // namespace Request
