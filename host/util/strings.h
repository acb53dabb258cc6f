#pragma once

// Text helpers of the host utility library. Wide strings hold Unicode code
// points (wchar_t is 32 bits here); narrow strings are UTF-8.

#include <string>
#include <string_view>

#include "host/export.h"
#include "host/platform/utf8.h"
#include "host/platform/win_types.h"

namespace Util {

// `text` without the white space (Unicode's White_Space: blanks, tabs, line
// ends, no-break and ideographic spaces) at both ends.
KORV_HOST_API std::wstring Trim(std::wstring_view text);

// The platform's message formatting with one insert: "%1" and "%1!s!" are
// replaced by `insert1`, "%%" gives "%", "%n" a line feed; any other "%" is
// kept as it stands ("%2", "%12", "%x"), as is a "%1!x!" whose format is not
// "s". The insert is copied, never scanned for formats.
KORV_HOST_API std::wstring FormatMsg1(std::wstring_view format, std::wstring_view insert1);

// A COM string that owns its text. Empty text is held as a null BSTR, as the
// platform's conversion gives it, so `get()` is null exactly when `empty()`.
class KORV_HOST_API Bstr {
 public:
  Bstr() noexcept = default;
  explicit Bstr(std::wstring_view text);
  Bstr(Bstr&& other) noexcept;
  Bstr& operator=(Bstr&& other) noexcept;
  Bstr(Bstr const&) = delete;
  Bstr& operator=(Bstr const&) = delete;
  ~Bstr();

  BSTR get() const noexcept { return text_; }
  // Gives up ownership; the caller frees the result with SysFreeString.
  BSTR release() noexcept;
  std::size_t length() const noexcept;
  bool empty() const noexcept { return length() == 0; }

 private:
  BSTR text_ = nullptr;
};

KORV_HOST_API Bstr ToBstr(std::wstring_view text);

}  // namespace Util
