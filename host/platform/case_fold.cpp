#include "host/platform/case_fold.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace Util {

namespace {

// The C.UTF-8 locale carries the full Unicode simple case mappings and is
// always present on the platforms we run on; the process's own locale is
// never consulted. Should it be missing, ASCII is folded by hand. It is
// opened on the first character outside ASCII, not before.
locale_t InvariantLocale() noexcept {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

wchar_t ToUpperInvariant(wchar_t c) noexcept {
  if (c < 0x80) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  }
  const locale_t locale = InvariantLocale();
  if (locale == static_cast<locale_t>(nullptr)) {
    return c;
  }
  return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), locale));
}

std::wstring ToUpperInvariant(std::wstring_view text) {
  std::wstring result(text);
  for (wchar_t& c : result) c = ToUpperInvariant(c);
  return result;
}

}  // namespace Util
