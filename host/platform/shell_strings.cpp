/*
 * Compares wide strings through one template, whose flag picks at compile time whether characters
 * are upper-cased first, and finds a path's extension in one forward scan.
 */
#include "host/platform/shell_strings.h"

#include "host/platform/case_fold.h"

namespace {

template <bool kIgnoreCase>
int Compare(LPCWSTR first, LPCWSTR second) {
  if (first == nullptr || second == nullptr) {
    return first == second ? 0 : (first == nullptr ? -1 : 1);
  }
  for (;; ++first, ++second) {
    wchar_t a = *first;
    wchar_t b = *second;
    if constexpr (kIgnoreCase) {
      a = Util::ToUpperInvariant(a);
      b = Util::ToUpperInvariant(b);
    }
    // wchar_t is signed here; code points compare as unsigned values.
    const auto ua = static_cast<std::uint32_t>(a);
    const auto ub = static_cast<std::uint32_t>(b);
    if (ua != ub) {
      return ua < ub ? -1 : 1;
    }
    // Both characters are equal here, so one test ends both strings. A shorter string has already
    // lost by its NUL: "ab" against "abc" compares 0 with 'c' and gives -1.
    if (a == L'\0') {
      return 0;
    }
  }
}

}  // namespace

int lstrcmpW(LPCWSTR first, LPCWSTR second) { return Compare<false>(first, second); }
int lstrcmpiW(LPCWSTR first, LPCWSTR second) { return Compare<true>(first, second); }
int _wcsicmp(LPCWSTR first, LPCWSTR second) { return Compare<true>(first, second); }

const wchar_t* PathFindExtensionW(const wchar_t* path) {
  if (path == nullptr) {
    return nullptr;
  }
  const wchar_t* dot = nullptr;
  const wchar_t* p = path;
  for (; *p != L'\0'; ++p) {
    if (*p == L'\\' || *p == L'/' || *p == L':') {
      // Forgets dots of earlier components: in "C:\a.b\c" the second backslash drops the dot, and
      // p ends at the NUL.
      dot = nullptr;
    } else if (*p == L'.') {
      dot = p;
    }
  }
  return dot != nullptr ? dot : p;
}

// The cast to const selects the other overload; without it this function would call itself
// endlessly.
wchar_t* PathFindExtensionW(wchar_t* path) {
  return const_cast<wchar_t*>(PathFindExtensionW(static_cast<const wchar_t*>(path)));
}
