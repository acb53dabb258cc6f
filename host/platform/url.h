#pragma once

// URLs among host paths ("scheme://authority/..."), as the platform's shell
// functions tell them: the host utility library's path functions
// (Util::Path::IsPathURL) and the platform's own file and path calls, which
// never take a URL for a file, answer from this one test.

#include <cstddef>
#include <string_view>

#include "host/export.h"

namespace Korv::Platform {

// Length of "scheme://authority" of a URL (the scheme a letter then
// letters, digits, '+', '-' or '.'; the authority up to the first separator);
// 0 when the path is not a URL.
KORV_HOST_API std::size_t UrlRootLength(std::wstring_view path) noexcept;

inline bool IsUrl(std::wstring_view path) noexcept { return UrlRootLength(path) != 0; }

}  // namespace Korv::Platform
