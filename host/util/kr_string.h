#pragma once

// The host's string value, as host operations hand names out through an
// out argument (KrDbUnderlayDefinition::getSourceFileName, dictionaryKey):
// a wide text that the caller owns. Copyable; an empty string and a null
// text are the same.

#include <string>
#include <utility>

class KrString {
 public:
  KrString() = default;
  KrString(const wchar_t* text) : text_(text != nullptr ? text : L"") {}  // NOLINT: the host converts implicitly
  KrString(std::wstring text) : text_(std::move(text)) {}                 // NOLINT

  const wchar_t* kwszPtr() const noexcept { return text_.c_str(); }
  std::wstring const& str() const noexcept { return text_; }
  bool isEmpty() const noexcept { return text_.empty(); }
  std::size_t length() const noexcept { return text_.size(); }

  friend bool operator==(KrString const& a, KrString const& b) { return a.text_ == b.text_; }

 private:
  std::wstring text_;
};
