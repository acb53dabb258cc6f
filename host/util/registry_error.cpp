/*
 * Holds the failure text twice, wide for Message() and narrow in the inherited message_, so that
 * both forms give the same cause.
 */
#include "host/util/registry_error.h"

#include "host/platform/utf8.h"

namespace Util::Exceptions {

RegistryException::RegistryException(Code code, std::wstring const& message)
    : ApplicationException(code), wide_(message) {
  message_ = Util::MakeNarrowString(std::wstring_view(wide_));
}
RegistryException::RegistryException(RegistryException const& other) = default;
RegistryException& RegistryException::operator=(RegistryException const& other) = default;
RegistryException::~RegistryException() = default;

}  // namespace Util::Exceptions
