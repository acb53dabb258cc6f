/*
 * Counts the live enablers in the document's request cache itself, so nested enablers share one
 * count: init raises it, the destructor lowers it, and the cache is emptied around the step from
 * and back to zero.
 */
#include "xrefservice/request/auto_enable_request_cache.h"

#include "xrefservice/request/doc_data.h"

namespace exkr_service {

AutoEnableRequestCache::AutoEnableRequestCache(KrApDocument const& document)
    : data_(&CDocData::docData(document)), alive_(data_->Liveness()) {
  init();
}

AutoEnableRequestCache::AutoEnableRequestCache(KrApDocument const& document,
                                               std::vector<Attachment::FileData> const& records)
    : AutoEnableRequestCache(document) {
  RequestCache& cache = data_->Cache();
  cache.clear();
  for (Attachment::FileData const& record : records) cache.AddOrUpdate(record);
}

AutoEnableRequestCache::~AutoEnableRequestCache() {
  if (alive_.expired()) return;  // the document and its data are gone
  RequestCache& cache = data_->Cache();
  --cache.enableCount_;
  if (cache.enableCount_ < 1) cache.clear();
}

void AutoEnableRequestCache::init() {
  RequestCache& cache = data_->Cache();
  // Must come before the count rises: it drops what the cache kept while no enabler lived, such as
  // a graph stored by CachedXrefGraph.
  if (cache.enableCount_ < 1) cache.clear();
  ++cache.enableCount_;
}

}  // namespace exkr_service
