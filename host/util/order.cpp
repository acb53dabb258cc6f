#include "host/util/order.h"

#include <type_traits>

#include "host/platform/case_fold.h"

namespace Util {

namespace {

bool IsDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

wchar_t Fold(wchar_t c, bool ignoreCase) noexcept { return ignoreCase ? ToUpperInvariant(c) : c; }

// Code points compare as unsigned values: wchar_t is signed here, and a
// value that does not fit a code point must not sort before NUL.
int CompareChars(wchar_t a, wchar_t b) noexcept {
  const auto x = static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(a));
  const auto y = static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(b));
  return x < y ? -1 : (x > y ? 1 : 0);
}

int OrdinalOrder(std::wstring_view a, std::wstring_view b, bool ignoreCase) noexcept {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int c = CompareChars(Fold(a[i], ignoreCase), Fold(b[i], ignoreCase));
    if (c != 0) {
      return c;
    }
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Digit runs compare by value, without converting them (a run may be longer
// than any integer type): fewer significant digits is smaller, and equal
// lengths compare digit by digit. Runs of equal value but different length
// ("1" and "01") are told apart only when nothing else differs, shorter first,
// so that 0 stays reserved for strings that are the same.
int LogicalOrder(std::wstring_view a, std::wstring_view b, bool ignoreCase) noexcept {
  std::size_t i = 0;
  std::size_t j = 0;
  int leadingZeroTieBreak = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t endA = i;
      while (endA < a.size() && IsDigit(a[endA])) ++endA;
      std::size_t endB = j;
      while (endB < b.size() && IsDigit(b[endB])) ++endB;
      std::size_t sigA = i;
      while (sigA + 1 < endA && a[sigA] == L'0') ++sigA;
      std::size_t sigB = j;
      while (sigB + 1 < endB && b[sigB] == L'0') ++sigB;
      const std::size_t lengthA = endA - sigA;
      const std::size_t lengthB = endB - sigB;
      if (lengthA != lengthB) {
        return lengthA < lengthB ? -1 : 1;
      }
      for (std::size_t k = 0; k < lengthA; ++k) {
        const int c = CompareChars(a[sigA + k], b[sigB + k]);
        if (c != 0) {
          return c;
        }
      }
      if (leadingZeroTieBreak == 0 && endA - i != endB - j) {
        leadingZeroTieBreak = (endA - i) < (endB - j) ? -1 : 1;
      }
      i = endA;
      j = endB;
      continue;
    }
    const int c = CompareChars(Fold(a[i], ignoreCase), Fold(b[j], ignoreCase));
    if (c != 0) {
      return c;
    }
    ++i;
    ++j;
  }
  const std::size_t restA = a.size() - i;
  const std::size_t restB = b.size() - j;
  if (restA != restB) {
    return restA < restB ? -1 : 1;
  }
  return leadingZeroTieBreak;
}

}  // namespace

int Order(std::wstring_view a, std::wstring_view b, int orderMode, int caseMode) {
  const bool ignoreCase = caseMode == kIgnoreCase;
  if (orderMode == kLogicalOrder) {
    return LogicalOrder(a, b, ignoreCase);
  }
  return OrdinalOrder(a, b, ignoreCase);
}

std::size_t findI(std::wstring_view text, std::wstring_view what, std::size_t from) {
  if (from > text.size() || what.size() > text.size() - from) {
    return std::wstring_view::npos;
  }
  const std::size_t last = text.size() - what.size();
  for (std::size_t start = from; start <= last; ++start) {
    std::size_t k = 0;
    while (k < what.size() && ToUpperInvariant(text[start + k]) == ToUpperInvariant(what[k])) {
      ++k;
    }
    if (k == what.size()) {
      return start;
    }
  }
  return std::wstring_view::npos;
}

}  // namespace Util
