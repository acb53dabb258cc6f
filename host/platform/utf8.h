#pragma once

// Text between the host's wide strings and the UTF-8 of files, terminals and
// the native file system: the conversions the platform makes (as its
// multi-byte calls do) and the host utility library hands on
// (host/util/strings.h), under the utility library's names.

#include <string>
#include <string_view>

#include "host/export.h"

namespace Util {

// UTF-8 to wide. Every ill-formed sequence (a stray continuation byte, a
// truncated or overlong sequence, an encoded surrogate, a value above
// U+10FFFF) becomes one U+FFFD per maximal ill-formed subpart, as Unicode
// recommends; NUL bytes are kept. Never reads outside the input.
KORV_HOST_API std::wstring MakeWideString(std::string_view utf8);
// Wide text is already wide: returned as it is.
KORV_HOST_API std::wstring MakeWideString(std::wstring_view wide);

// Wide to UTF-8. A high surrogate followed by a low one (text that arrived
// as UTF-16) becomes the code point they encode; any other surrogate and any
// value above U+10FFFF becomes U+FFFD. NUL characters are kept.
KORV_HOST_API std::string MakeNarrowString(std::wstring_view wide);
// Narrow text is already narrow: returned as it is.
KORV_HOST_API std::string MakeNarrowString(std::string_view narrow);

}  // namespace Util
