#include "xrefservice/request/korvan_id.h"

#include "host/app/document.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"

namespace Request {

void KorvanId(KrApDocument const& document, std::vector<Attachment::FileData>& records) {
  FilenameAndType(document, records);
  KrDbDatabase const* const database = document.database();
  if (database == nullptr) return;
  for (Attachment::FileData& record : records) ResolveObjectId(*database, record);
}

void KorvanId(KrApDocument const& document, Attachment::FileData& record) {
  std::vector<Attachment::FileData> records{record};
  KorvanId(document, records);
  record = records.front();
}

}  // namespace Request
