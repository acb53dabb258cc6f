#pragma once

// The host's open documents as a standard iterator range:
//
//   for (KrApDocument* document : krap::DocManagerAdapter(*krDocManagerPtr())) ...
//
// An iterator walks a snapshot that the host's document iterator takes when
// begin() is called; copies of an iterator share that host iterator, so
// stepping one steps its copies too (single pass, as the host's is). Main
// thread only.

#include <cstddef>
#include <memory>

#include <boost/iterator/iterator_facade.hpp>

#include "xrefservice/export.h"

class KrApDocManager;
class KrApDocument;
class KrApDocumentIterator;

namespace krap {

class KRX_API DocManagerAdapter {
 public:
  class KRX_API const_document_iterator
      : public boost::iterator_facade<const_document_iterator, KrApDocument*, boost::single_pass_traversal_tag,
                                      KrApDocument*&> {
   public:
    // Without a host iterator: equal only to another such.
    const_document_iterator() = default;
    explicit const_document_iterator(std::shared_ptr<KrApDocumentIterator> documents);

    void advance(std::ptrdiff_t n);

   private:
    friend class boost::iterator_core_access;
    void increment();
    bool equal(const_document_iterator const& other) const;
    KrApDocument*& dereference() const;

    mutable KrApDocument* document_ = nullptr;
    std::shared_ptr<KrApDocumentIterator> documents_;
  };
  using mutable_document_iterator = const_document_iterator;

  explicit DocManagerAdapter(KrApDocManager& manager) noexcept : manager_(&manager) {}

  const_document_iterator begin() const;
  // An iterator already done.
  const_document_iterator end() const;

 private:
  KrApDocManager* manager_;
};

}  // namespace krap
