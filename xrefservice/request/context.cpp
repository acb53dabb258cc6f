/*
 * Answers from the stored database when one is set, else asks the document anew on each call.
 */
#include "xrefservice/request/context.h"

#include "host/app/document.h"

namespace Request {

KrDbDatabase const* Context::Database() const noexcept {
  return database_ != nullptr ? database_ : document_->database();
}

}  // namespace Request
