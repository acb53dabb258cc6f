/*
 * Measures the scheme and authority at the front of a path in one forward scan.
 */
#include "host/platform/url.h"

namespace Korv::Platform {
namespace {

bool IsAsciiLetter(wchar_t c) noexcept { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAsciiDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

}  // namespace

std::size_t UrlRootLength(std::wstring_view path) noexcept {
  if (path.size() < 2 || !IsAsciiLetter(path[0])) {
    return 0;
  }
  std::size_t i = 1;
  while (i < path.size() &&
         (IsAsciiLetter(path[i]) || IsAsciiDigit(path[i]) || path[i] == L'+' || path[i] == L'-' || path[i] == L'.')) {
    ++i;
  }
  if (i < 2 || path.substr(i, 3) != L"://") {
    return 0;
  }
  i += 3;
  while (i < path.size() && path[i] != L'\\' && path[i] != L'/') {
    ++i;
  }
  return i;
}

}  // namespace Korv::Platform
