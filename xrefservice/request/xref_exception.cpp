/*
 * Sorts a host status or a reference's load state into one of seven small codes and carries it in
 * an exception whose text names the code. Both converting constructors choose the code through a
 * CodeOf overload and then call SayWhat, which reads it, so the code has to be set first.
 */
#include "xrefservice/request/xref_exception.h"

#include <array>
#include <string>

#include "host/util/strings.h"
#include "xrefservice/request/result_code.h"

namespace Request::Exceptions {

namespace {


// Indexed by XRefException::Code, so the order must match the enum; the array's length is also the
// upper bound SayWhat checks.
constexpr std::array<const wchar_t*, 7> kCodeNames = {
    L"eOk",           L"eXrefFileInaccessible", L"eXrefOperationFailed", L"eXrefInvalid",
    L"eXrefUnloaded", L"eXrefUnresolved",       L"eXrefUnreferenced",
};

int CodeOf(Korv::ErrorStatus status) {
  switch (static_cast<int>(status)) {
    case 0:
      return XRefException::eOk;
    case 71:
    case 72:
    case 73:
      return XRefException::eXrefFileInaccessible;
    default:
      return XRefException::eXrefOperationFailed;
  }
}

int CodeOf(KrDb::XrefStatus status) {
  switch (status) {
    case KrDb::kNotAnXref:
      return XRefException::eXrefInvalid;
    case KrDb::kUnloaded:
      return XRefException::eXrefUnloaded;
    case KrDb::kUnreferenced:
      return XRefException::eXrefUnreferenced;
    case KrDb::kFileNotFound:
      return XRefException::eXrefFileInaccessible;
    case KrDb::kUnresolved:
      return XRefException::eXrefUnresolved;
    default:
      return XRefException::eXrefOperationFailed;
  }
}

}  // namespace

XRefException::XRefException(Korv::ErrorStatus status) : ApplicationException(kRequestFailure), code_(CodeOf(status)) {
  SayWhat();
}

XRefException::XRefException(KrDb::XrefStatus status) : ApplicationException(kRequestFailure), code_(CodeOf(status)) {
  SayWhat();
}

XRefException::XRefException(XRefException const& other) = default;
// The cast selects the copy constructor, so the source keeps its code and message after a move.
XRefException::XRefException(XRefException&& other) : XRefException(static_cast<XRefException const&>(other)) {}
XRefException& XRefException::operator=(XRefException const& other) = default;
XRefException& XRefException::operator=(XRefException&& other) {
  return *this = static_cast<XRefException const&>(other);
}
XRefException::~XRefException() = default;

void XRefException::SayWhat() {
  message_ = Util::MakeNarrowString(std::wstring_view(L"XRefException: "));
  // Keeps a code without a name from indexing past the table; code 3 gives "XRefException:
  // eXrefInvalid".
  if (code_ >= 0 && static_cast<std::size_t>(code_) < kCodeNames.size()) {
    message_ += Util::MakeNarrowString(std::wstring_view(kCodeNames[static_cast<std::size_t>(code_)]));
  }
}

}  // namespace Request::Exceptions
