/*
 * Keeps answered records in a map keyed by identifier. Both ways of storing refuse a null id; they
 * differ when an equal identifier is already there: AddOrUpdate overwrites its record, Insert
 * keeps it.
 */
#include "xrefservice/request/request_cache.h"

#include "xrefservice/request/doc_data.h"

namespace exkr_service {

void RequestCache::clear() {
  names_.clear();
  graph_.reset();
  records_.clear();
}

void RequestCache::AddOrUpdateItem(KrApDocument const& document, Attachment::FileData const& record) {
  CDocData::docData(document).Cache().AddOrUpdate(record);
}

void RequestCache::AddOrUpdate(Attachment::FileData const& record) {
  if (!Enabled() || record.KrdbObjectId().isNull()) return;
  if (Attachment::FileData* const cached = Find(record.Identifier())) {
    *cached = record;
  } else {
    records_.emplace(record.Identifier(), record);
  }
}

Attachment::FileData* RequestCache::Find(Attachment::FileIdentifier const& identifier) {
  if (identifier.KrdbObjectId().isNull()) return nullptr;
  auto const found = records_.find(identifier);
  return found != records_.end() ? &found->second : nullptr;
}

Attachment::FileData* RequestCache::Insert(Attachment::FileData const& record) {
  if (record.KrdbObjectId().isNull()) return nullptr;
  // The pointer stays valid as other records are added, since map elements do not move, but
  // clear() ends it.
  return &records_.emplace(record.Identifier(), record).first->second;
}

}  // namespace exkr_service
