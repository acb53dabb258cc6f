#pragma once

// How the host makes the relative form of a reference's path: the path that
// leads from a drawing's folder to the referenced file, as drawings store it
// when the reference path setting (REFPATHTYPE) asks for relative paths.

#include <string>

#include "host/export.h"

// The host's string for reference paths, passed to and filled by its
// reference-path functions.
class KORV_HOST_API TwXREFString {
 public:
  TwXREFString() = default;
  explicit TwXREFString(std::wstring text) : text_(std::move(text)) {}
  explicit TwXREFString(const wchar_t* text) : text_(text != nullptr ? text : L"") {}

  std::wstring const& text() const noexcept { return text_; }
  const wchar_t* c_str() const noexcept { return text_.c_str(); }
  void assign(std::wstring text) { text_ = std::move(text); }

 private:
  std::wstring text_;
};

// The path of `fullPath` relative to `folder`: nonzero with `relative` set,
// or 0 (and `relative` untouched) when there is none. Both must be full
// paths under one root (the same drive or share; case does not count), and
// `fullPath` must name something below that root. The result starts with
// ".\" when the file lies in `folder` or below it, else with one "..\" for
// each folder climbed: ("Z:\p\a\b.dwg", "Z:\p\c") -> "..\a\b.dwg",
// ("Z:\p\a\b.dwg", "Z:\p") -> ".\a\b.dwg". "." and ".." in either are
// resolved first; separators of the result are backslashes; the components'
// texts are those of `fullPath`. 0 for a URL, a relative or drive-relative
// path, two different roots, or a `fullPath` that is `folder` itself or a folder
// above it.
KORV_HOST_API int ConstructRelativePath(TwXREFString const& fullPath, TwXREFString const& folder,
                                        TwXREFString& relative);
