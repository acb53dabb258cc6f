#pragma once

// The framework's wide string, as far as the module uses it: built from wide
// text, read back as a C string, compared with and without regard to case,
// appended to. It holds its text by value; a null pointer builds the empty
// string. Case-insensitive comparison folds with Util::ToUpperInvariant, as
// every file-name comparison of the host does. Comparisons give -1, 0 or 1.

#include <string>
#include <string_view>

#include "host/export.h"
#include "host/platform/win_types.h"

class KORV_HOST_API CString {
 public:
  CString() = default;
  CString(const wchar_t* text) : text_(text != nullptr ? text : L"") {}  // NOLINT: implicit, as the framework's
  CString(std::wstring_view text) : text_(text) {}                       // NOLINT
  CString(std::wstring text) noexcept : text_(std::move(text)) {}        // NOLINT

  // The text, NUL-terminated; valid until the string changes.
  LPCWSTR GetString() const noexcept { return text_.c_str(); }
  operator LPCWSTR() const noexcept { return text_.c_str(); }  // NOLINT: implicit, as the framework's
  std::wstring const& str() const noexcept { return text_; }

  int GetLength() const noexcept { return static_cast<int>(text_.size()); }
  bool IsEmpty() const noexcept { return text_.empty(); }
  void Empty() noexcept { text_.clear(); }

  // By code point.
  int Compare(const wchar_t* other) const noexcept;
  // By code point of the invariant upper case.
  int CompareNoCase(const wchar_t* other) const noexcept;

  CString& operator+=(CString const& other) {
    text_ += other.text_;
    return *this;
  }
  CString& operator+=(const wchar_t* other) {
    if (other != nullptr) {
      text_ += other;
    }
    return *this;
  }
  CString& operator+=(wchar_t c) {
    text_ += c;
    return *this;
  }

  friend bool operator==(CString const& a, CString const& b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(CString const& a, const wchar_t* b) noexcept { return a.Compare(b) == 0; }
  friend CString operator+(CString a, CString const& b) { return a += b; }

 private:
  std::wstring text_;
};
