/*
 * Completes records by path: names and types first, then ids from the document's database; a lone
 * record goes through the list form.
 */
#include "xrefservice/request/korvan_id.h"

#include "host/app/document.h"
#include "xrefservice/request/definitions_by_path.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"

namespace Request {

void KorvanId(KrApDocument const& document, std::vector<Attachment::FileData>& records) {
  FilenameAndType(document, records);
  KrDbDatabase const* const database = document.database();
  // The names and types are written by now; without a database only the id step is skipped.
  if (database == nullptr) return;
  DefinitionsByPath definitions(database);
  for (Attachment::FileData& record : records) ResolveObjectId(*database, record, definitions);
}

void KorvanId(KrApDocument const& document, Attachment::FileData& record) {
  std::vector<Attachment::FileData> records{record};
  KorvanId(document, records);
  record = records.front();
}

}  // namespace Request
