#pragma once

// The nested-children request: see korvan_children.h.

#include <utility>
#include <vector>

#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/processor.h"

class KrApDocument;
class KrDbXrefGraphNode;

namespace Request {

KRX_API std::vector<Attachment::FileData> KorvanNestedChildren(Attachment::FileData& parent,
                                                                KrApDocument const& document);
KRX_API std::vector<Attachment::FileData> KorvanNestedChildren(KrApDocument const& document);

// Orders records by identifier and drops the repeats, as the nested result
// is given: the records with an object id by the identifiers' order, each
// id once (the first found kept); then those without an id, in the order
// found, each file once. The identifiers' order is no strict weak order
// across null and non-null ids, so the two are never sorted together, and
// a record without an id never stands for one with an id of the same type.
KRX_API void SortUniqueByIdentifier(std::vector<Attachment::FileData>& records);

class KRX_API KorvanNestedChildren_ : public Processor {
 public:
  explicit KorvanNestedChildren_(Context const& context) : Processor(context) {}
  KorvanNestedChildren_(KorvanNestedChildren_ const&) = default;
  virtual ~KorvanNestedChildren_();

  // Below the parent, records' only element (updated); `option` is unused.
  void Process(std::vector<Attachment::FileData>& records, int option) override;
  // Below the context's drawing.
  void Process() override;

  std::vector<Attachment::FileData> const& Results() const noexcept { return results_; }
  // The results handed over whole (the records are not copied); the
  // processor has none after.
  std::vector<Attachment::FileData> TakeResults() noexcept { return std::move(results_); }

 private:
  // From the node of the drawing asked about (none: nothing below).
  void Walk(KrDbXrefGraphNode const* top, bool root);
  void Finish();

  std::vector<Attachment::FileData> results_;
};

}  // namespace Request
