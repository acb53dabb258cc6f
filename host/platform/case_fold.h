#pragma once

// The one case mapping of the host: the invariant simple upper case of a
// character, the same whatever the process's locale. File-name comparison,
// case-insensitive ordering and the case-insensitive file lookup all use it,
// so that two names equal in one place are equal in every other.

#include <string>
#include <string_view>

#include "host/export.h"

namespace Util {

KORV_HOST_API wchar_t ToUpperInvariant(wchar_t c) noexcept;
// The text with each character so mapped: the key under which the host
// compares names and paths without regard to case.
KORV_HOST_API std::wstring ToUpperInvariant(std::wstring_view text);

}  // namespace Util
