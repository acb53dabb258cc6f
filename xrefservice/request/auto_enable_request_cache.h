#pragma once

// Enables a document's request cache for its lifetime. The Coffra add-in
// keeps one alive around a series of requests over the same records, so
// that each record is computed once. Enablers nest: the cache is emptied
// when the first enabler of a document starts and when the last one ends,
// not in between.
//
// Should the document be destroyed while an enabler lives, its data goes
// with it and the enabler's end does nothing. Not copyable. Main thread only.

#include <memory>
#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

class KrApDocument;

namespace exkr_service {

class CDocData;

class KRX_API AutoEnableRequestCache {
 public:
  explicit AutoEnableRequestCache(KrApDocument const& document);
  // Enables the cache, then empties it, even when an outer enabler has
  // filled it, and fills it with the records (add-or-update rule of
  // RequestCache: records with a null id are skipped, a later record with
  // an equal identifier replaces an earlier one).
  AutoEnableRequestCache(KrApDocument const& document, std::vector<Attachment::FileData> const& records);
  AutoEnableRequestCache(AutoEnableRequestCache const&) = delete;
  AutoEnableRequestCache& operator=(AutoEnableRequestCache const&) = delete;
  ~AutoEnableRequestCache();

 private:
  void init();

  CDocData* data_;
  std::weak_ptr<void const> alive_;
};

}  // namespace exkr_service
