#pragma once

// The platform's small string calls on file names. Case-insensitive means
// equal under Util::ToUpperInvariant, character by character, as every other
// file-name comparison of the host (Util::Order with case mode 1); order is by
// code point of the upper-case form. Results are -1, 0 or 1. A null string
// sorts before every other string and equals another null.

#include "host/export.h"
#include "host/platform/win_types.h"

extern "C" {
KORV_HOST_API int lstrcmpW(LPCWSTR first, LPCWSTR second);
KORV_HOST_API int lstrcmpiW(LPCWSTR first, LPCWSTR second);
KORV_HOST_API int _wcsicmp(LPCWSTR first, LPCWSTR second);
}

// The extension of the last component of a path: a pointer to its last '.',
// or to the terminating NUL when the last component (after the last '\', '/'
// or drive colon) has no '.'. "a\b.c.dwg" -> ".dwg", "a.b\c" -> "", "a." ->
// ".", ".dwg" -> ".dwg". Null gives null.
KORV_HOST_API const wchar_t* PathFindExtensionW(const wchar_t* path);
KORV_HOST_API wchar_t* PathFindExtensionW(wchar_t* path);
