/*
 * Wraps the host's document iterator so that a range-based for loop can walk it. The loop ends
 * when equal finds both sides done, so end() needs no position in common with begin(), only an
 * exhausted iterator.
 */
#include "xrefservice/state/doc_manager_adapter.h"

#include "host/app/document_manager.h"

namespace krap {

DocManagerAdapter::const_document_iterator::const_document_iterator(std::shared_ptr<KrApDocumentIterator> documents)
    : documents_(std::move(documents)) {}

void DocManagerAdapter::const_document_iterator::increment() {
  if (documents_ != nullptr && !documents_->done()) documents_->step();
}

void DocManagerAdapter::const_document_iterator::advance(std::ptrdiff_t n) {
  // Stops early at the end of the documents; a zero or negative n moves nothing, since the walk
  // cannot go back.
  for (; n >= 1 && documents_ != nullptr && !documents_->done(); --n) documents_->step();
}

bool DocManagerAdapter::const_document_iterator::equal(const_document_iterator const& other) const {
  if (documents_ == nullptr || other.documents_ == nullptr) return documents_ == other.documents_;
  bool const done = documents_->done();
  bool const otherDone = other.documents_->done();
  if (done || otherDone) return done == otherDone;
  return documents_->document() == other.documents_->document();
}

KrApDocument*& DocManagerAdapter::const_document_iterator::dereference() const {
  // The reference returned is to this iterator's own member, which the next dereference
  // overwrites.
  document_ = documents_ != nullptr ? documents_->document() : nullptr;
  return document_;
}

DocManagerAdapter::const_document_iterator DocManagerAdapter::begin() const {
  return const_document_iterator(std::shared_ptr<KrApDocumentIterator>(manager_->newKrApDocumentIterator()));
}

DocManagerAdapter::const_document_iterator DocManagerAdapter::end() const {
  std::shared_ptr<KrApDocumentIterator> done(manager_->newKrApDocumentIterator());
  while (!done->done()) done->step();
  return const_document_iterator(std::move(done));
}

}  // namespace krap
