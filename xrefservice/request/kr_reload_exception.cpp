/*
 * Builds the exception with a fixed message beside the caller's status, and makes each move
 * operation a copy, so a moved-from exception keeps both.
 */
#include "xrefservice/request/kr_reload_exception.h"

#include "host/util/strings.h"
#include "xrefservice/request/result_code.h"

namespace Request::Exceptions {

KrReloadException::KrReloadException(Korv::ErrorStatus error) : ApplicationException(kRequestFailure), error_(error) {
  message_ = Util::MakeNarrowString(std::wstring_view(L"KrReloadException"));
}

KrReloadException::KrReloadException(KrReloadException const& other) = default;
KrReloadException::KrReloadException(KrReloadException&& other)
    : KrReloadException(static_cast<KrReloadException const&>(other)) {}
KrReloadException& KrReloadException::operator=(KrReloadException const& other) = default;
KrReloadException& KrReloadException::operator=(KrReloadException&& other) {
  // The cast picks the copy assignment; an rvalue here would call this operator again without end.
  return *this = static_cast<KrReloadException const&>(other);
}
KrReloadException::~KrReloadException() = default;

}  // namespace Request::Exceptions
