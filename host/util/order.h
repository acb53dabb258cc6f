#pragma once

// String order and search of the host utility library.

#include <cstddef>
#include <string>
#include <string_view>

#include "host/export.h"

namespace Util {

// How two strings are ordered.
enum OrderMode : int {
  // By code point (as unsigned values), one character after the other; a
  // string sorts before every longer string that starts with it.
  kOrdinalOrder = 0,
  // As a person reads a listing: runs of ASCII digits compare by their
  // numeric value, however long ("a2" before "a10"), the rest as
  // kOrdinalOrder. Equal values written with different leading zeros decide
  // only when nothing else differs, the shorter first ("a1" before "a01"),
  // so that 0 still means the same text.
  kLogicalOrder = 1,
};

// Whether case counts.
enum CaseMode : int {
  kCaseSensitive = 0,
  // Characters compare by their invariant upper case (host/util/case_fold.h), as the
  // platform compares file names.
  kIgnoreCase = 1,
};

// Negative, 0 or positive as `a` sorts before, equal to or after `b`.
// Two file names name the same file when Order(a, b, 0, 1) == 0.
// An unknown mode counts as 0.
KORV_HOST_API int Order(std::wstring_view a, std::wstring_view b, int orderMode = kOrdinalOrder,
                        int caseMode = kCaseSensitive);

// Position of the first occurrence of `what` in `text` at or after `from`,
// ignoring case; std::wstring::npos when there is none. An empty `what` is
// found at `from` when `from` <= text.size().
KORV_HOST_API std::size_t findI(std::wstring_view text, std::wstring_view what, std::size_t from = 0);

}  // namespace Util
