#pragma once

// A path that names a file on disk (as opposed to a name as a drawing writes
// it). It wraps one wide string, stored exactly as given: nothing here
// normalises separators, case or relative parts, so a path built from a
// relative name stays relative and its file operations ask the host about
// that relative name. The file operations delegate to the host utility
// library and report its errors unchanged (Util::Exceptions::ManagedException
// from Copy and Delete).

#include <string>
#include <string_view>
#include <utility>

#include "xrefservice/export.h"

namespace Util {

class KRX_API AbsoluteFilePath {
 public:
  AbsoluteFilePath() = default;
  explicit AbsoluteFilePath(std::wstring path) : path_(std::move(path)) {}
  // The UTF-8 text, made wide.
  explicit AbsoluteFilePath(std::string const& path);

  // Copies of the text: wide, UTF-8, and wide again (for callers that want
  // the platform's text type, which is wide here).
  std::wstring str() const { return path_; }
  // The text itself, without a copy.
  std::wstring const& text() const noexcept { return path_; }
  std::string str8() const;
  std::wstring t_str() const;

  // Slices of the text (host/util/path.h).
  std::wstring GetFileName() const;
  std::wstring GetFileNameWithoutExtension() const;
  AbsoluteFilePath GetDirectoryName() const;

  // Whether the host finds a file (not a folder) at the path.
  bool Exists() const;

  // Joins `part` to the path with Util::Path::Combine (a rooted `part`
  // replaces the path); returns this path.
  AbsoluteFilePath& Combine(std::wstring const& part);
  // Combine(first), then Combine(second).
  AbsoluteFilePath& Combine(std::wstring const& first, std::wstring const& second);

  // Copies the file at this path to `target` (Util::File::Copy).
  void Copy(AbsoluteFilePath const& target, bool overwrite) const;
  static void Copy(AbsoluteFilePath const& source, AbsoluteFilePath const& target, bool overwrite);
  // Deletes the file at this path (Util::File::Delete).
  void Delete() const;

 private:
  std::wstring path_;
};

// Two paths name the same file when their texts are equal as file names are
// compared: code point by code point, ignoring case (Util::Order with order
// mode 0 and case mode 1). No other normalisation: "C:\a" and "C:/a" differ.
KRX_API bool operator==(AbsoluteFilePath const& a, AbsoluteFilePath const& b);
KRX_API bool operator==(AbsoluteFilePath const& a, std::wstring const& b);
// The same rule on two texts, for a caller that holds a name without a copy.
KRX_API bool SameFilePath(std::wstring_view a, std::wstring_view b) noexcept;

}  // namespace Util
