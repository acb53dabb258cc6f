#include "host/platform/cstring.h"

#include "host/platform/shell_strings.h"

int CString::Compare(const wchar_t* other) const noexcept {
  // Embedded NULs aside, this is the C comparison; a null `other` is empty.
  return lstrcmpW(text_.c_str(), other != nullptr ? other : L"");
}

int CString::CompareNoCase(const wchar_t* other) const noexcept {
  return lstrcmpiW(text_.c_str(), other != nullptr ? other : L"");
}
