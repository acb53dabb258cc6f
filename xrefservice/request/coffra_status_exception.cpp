/*
 * Builds the exception's wide message from a fixed prefix and the status, then stores it narrowed
 * in the base class, while the wide status is kept beside it.
 */
#include "xrefservice/request/coffra_status_exception.h"

#include <stdexcept>
#include <utility>

#include "host/util/strings.h"
#include "xrefservice/request/result_code.h"

namespace Request::Exceptions {

namespace {

constexpr std::wstring_view kPrefix = L"CoffraStatusException: ";

std::wstring MessageFor(std::wstring const& status) {
  std::wstring message;
  // The limit is compared by subtraction because adding the two sizes could wrap round; the prefix
  // takes 23 characters.
  if (status.size() > message.max_size() - kPrefix.size()) {
    throw std::length_error("CoffraStatusException: status text too long");
  }
  message.reserve(kPrefix.size() + status.size());
  message.append(kPrefix).append(status);
  return message;
}

}  // namespace

CoffraStatusException::CoffraStatusException(std::wstring const& status)
    : ApplicationException(kRequestFailure), status_(status) {
  message_ = Util::MakeNarrowString(std::wstring_view(MessageFor(status_)));
}

CoffraStatusException::CoffraStatusException(CoffraStatusException const& other) = default;
// The parameter is an lvalue here, so the base part is copied and only the status text is moved:
// the source keeps its message.
CoffraStatusException::CoffraStatusException(CoffraStatusException&& other) noexcept
    : ApplicationException(other), status_(std::move(other.status_)) {}
CoffraStatusException& CoffraStatusException::operator=(CoffraStatusException const& other) = default;
CoffraStatusException& CoffraStatusException::operator=(CoffraStatusException&& other) noexcept {
  ApplicationException::operator=(other);
  status_ = std::move(other.status_);
  return *this;
}
CoffraStatusException::~CoffraStatusException() = default;

}  // namespace Request::Exceptions
