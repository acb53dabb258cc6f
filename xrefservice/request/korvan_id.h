#pragma once

// The identifier request: the host object behind each record named only by
// its file. Names and types are filled first (FilenameAndType); then a
// record with a null id gets the id of the object its full name and type
// name in the document's drawing (ResolveObjectId), null when none does
// (a file of type Other keeps a null id). Main thread only.

#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrApDocument;

namespace Request {

KRX_API void KorvanId(KrApDocument const& document, std::vector<Attachment::FileData>& records);
KRX_API void KorvanId(KrApDocument const& document, Attachment::FileData& record);

}  // namespace Request
