#include "host/util/path.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "host/platform/url.h"

namespace Util::Path {

namespace {

constexpr wchar_t kSeparator = L'\\';

bool IsSeparator(wchar_t c) noexcept { return c == L'\\' || c == L'/'; }

bool IsAsciiLetter(wchar_t c) noexcept { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

bool IsDriveSpecifier(std::wstring_view path) noexcept {
  return path.size() >= 2 && path[1] == L':' && IsAsciiLetter(path[0]);
}

bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) noexcept {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    wchar_t x = a[i];
    wchar_t y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - L'a' + L'A');
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - L'a' + L'A');
    if (x != y) {
      return false;
    }
  }
  return true;
}

// Moves `i` past a server name and a share name, stopping at the separator
// that follows the share (or at the end).
std::size_t SkipServerAndShare(std::wstring_view path, std::size_t i) noexcept {
  int names = 2;
  while (i < path.size() && (!IsSeparator(path[i]) || --names > 0)) {
    ++i;
  }
  return i;
}

// Length of the root of a file-system path (URLs are not looked at here):
//   "C:\"   drive root (separator included)    "C:"  drive only
//   "\"     root of the current drive
//   "\\server\share"     a share (the separator after it is not part of it)
//   "\\?\C:\", "\\.\COM1" a device or long-path prefix and its first component
//   "\\?\UNC\server\share"
std::size_t RootLength(std::wstring_view path) noexcept {
  const std::size_t n = path.size();
  if (n == 0) {
    return 0;
  }
  if (n >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    const bool device = n >= 4 && (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3]);
    if (!device) {
      return SkipServerAndShare(path, 2);
    }
    if (n >= 8 && EqualsIgnoringAsciiCase(path.substr(4, 3), L"UNC") && IsSeparator(path[7])) {
      return SkipServerAndShare(path, 8);
    }
    std::size_t i = 4;
    while (i < n && !IsSeparator(path[i])) {
      ++i;
    }
    if (i < n && i > 4) {
      ++i;
    }
    return i;
  }
  if (IsDriveSpecifier(path)) {
    return (n >= 3 && IsSeparator(path[2])) ? 3 : 2;
  }
  return IsSeparator(path[0]) ? 1 : 0;
}

// Length of "scheme://authority" of a URL; 0 when the path is not a URL.
std::size_t UrlRootLength(std::wstring_view path) noexcept { return Korv::Platform::UrlRootLength(path); }

// The root that the folder operations keep: a URL's scheme and authority, or
// the file-system root.
std::size_t FolderRootLength(std::wstring_view path) noexcept {
  const std::size_t url = UrlRootLength(path);
  return url != 0 ? url : RootLength(path);
}

// Where the last component starts.
std::size_t FileNameStart(std::wstring_view path) noexcept {
  const std::size_t root = UrlRootLength(path) != 0 ? 0 : RootLength(path);
  const std::size_t last = path.find_last_of(L"\\/");
  const std::size_t afterLast = last == std::wstring_view::npos ? 0 : last + 1;
  return afterLast < root ? root : afterLast;
}

// Where the extension of the last component starts; npos when it has none.
std::size_t ExtensionStart(std::wstring_view path) noexcept {
  const std::size_t start = FileNameStart(path);
  const std::size_t dot = path.rfind(L'.');
  if (dot == std::wstring_view::npos || dot < start) {
    return std::wstring_view::npos;
  }
  return dot;
}

}  // namespace

std::wstring GetFileName(std::wstring const& path) { return path.substr(FileNameStart(path)); }

std::wstring GetFileNameWithoutExtension(std::wstring const& path) {
  const std::size_t start = FileNameStart(path);
  const std::size_t dot = ExtensionStart(path);
  return path.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
}

std::wstring GetDirectoryName(std::wstring const& path) {
  const std::size_t root = FolderRootLength(path);
  std::size_t end = path.size();
  if (end <= root) {
    return {};
  }
  while (end > root && !IsSeparator(path[--end])) {
  }
  // "C:\a\\b" has the folder "C:\a", not "C:\a\".
  while (end > root && IsSeparator(path[end - 1])) {
    --end;
  }
  return path.substr(0, end);
}

std::wstring GetExtension(std::wstring const& path) {
  const std::size_t dot = ExtensionStart(path);
  if (dot == std::wstring::npos || dot + 1 == path.size()) {
    return {};
  }
  return path.substr(dot);
}

std::wstring GetPathRoot(std::wstring const& path) {
  if (IsPathURL(path)) {
    return {};
  }
  return path.substr(0, RootLength(path));
}

std::wstring Combine(std::wstring const& first, std::wstring const& second) {
  if (second.empty()) {
    return first;
  }
  if (first.empty() || IsPathRooted(second) || IsPathURL(second)) {
    return second;
  }
  const wchar_t last = first.back();
  if (IsSeparator(last) || last == L':') {
    return first + second;
  }
  const wchar_t separator = IsPathURL(first) ? L'/' : kSeparator;
  std::wstring result;
  result.reserve(first.size() + 1 + second.size());
  result.append(first).push_back(separator);
  result.append(second);
  return result;
}

bool IsPathRooted(std::wstring const& path) {
  return (!path.empty() && IsSeparator(path[0])) || IsDriveSpecifier(path);
}

bool IsPathURL(std::wstring const& path) { return UrlRootLength(path) != 0; }

}  // namespace Util::Path

namespace Util {

namespace {

using Path::IsSeparator;

// One component of a path being resolved, with the separator written before it.
struct Component {
  std::wstring_view text;
  wchar_t separator;
};

// Appends the components of `text` to `parts`, dropping "." and empty ones and
// letting ".." take back the component before it. A ".." with nothing left to
// take back (above the root, or at the start of a relative path) is kept.
void AppendResolved(std::wstring_view text, wchar_t joinSeparator, std::vector<Component>& parts) {
  std::size_t i = 0;
  wchar_t separatorBefore = joinSeparator;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      separatorBefore = text[i];
      while (i < text.size() && IsSeparator(text[i])) {
        ++i;
      }
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) {
      ++end;
    }
    const std::wstring_view component = text.substr(i, end - i);
    if (component == L"..") {
      if (!parts.empty() && parts.back().text != L"..") {
        parts.pop_back();
      } else {
        parts.push_back({component, separatorBefore});
      }
    } else if (component != L".") {
      parts.push_back({component, separatorBefore});
    }
    separatorBefore = joinSeparator;
    i = end;
  }
}

}  // namespace

std::wstring CombineRelative(std::wstring const& folder, std::wstring const& relative) {
  if (relative.empty()) {
    return folder;
  }
  if (Path::IsPathRooted(relative) || Path::IsPathURL(relative)) {
    return relative;
  }
  const std::wstring_view folderView(folder);
  const bool url = Path::IsPathURL(folder);
  const std::size_t rootLength = Path::FolderRootLength(folderView);
  const std::wstring_view root = folderView.substr(0, rootLength);
  const wchar_t joinSeparator = url ? L'/' : Path::kSeparator;

  std::vector<Component> parts;
  AppendResolved(folderView.substr(rootLength), joinSeparator, parts);
  AppendResolved(relative, joinSeparator, parts);

  // A root that ends in a separator, a bare drive ("C:a" is a path on C:) and
  // no root at all take the first component as it is; a share or a URL
  // authority needs a separator before it.
  const bool rootTakesComponent =
      root.empty() || IsSeparator(root.back()) || (root.size() == 2 && root[1] == L':');

  std::wstring result(root);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || !rootTakesComponent) {
      result.push_back(parts[i].separator);
    }
    result.append(parts[i].text);
  }
  if (result.empty()) {
    // Only "." and ".." that cancelled out: the current folder.
    return L".";
  }
  if (!parts.empty() && IsSeparator(relative.back())) {
    result.push_back(joinSeparator);
  }
  return result;
}

}  // namespace Util
