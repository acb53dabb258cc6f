#pragma once

// Path text operations of the host utility library, with the platform's
// (Windows) rules: both separators '\' and '/', drive letters ("C:"), drive
// roots ("C:\"), drive-relative paths ("C:a", "\a"), network shares
// ("\\server\share\a"), the long-path prefixes ("\\?\C:\a", "\\?\UNC\server\share")
// and URLs ("https://host/a"). Nothing here touches the disk; none of these
// functions normalises separators or case: results are slices of the input or
// plain concatenations.

#include <string>

#include "host/export.h"

namespace Util::Path {

// The last component: everything after the last separator or the root.
// "C:\a\b.dwg" -> "b.dwg", "C:b.dwg" -> "b.dwg", "C:\a\" -> "",
// "\\server\share" -> "" (a root only), "https://host/a/b.dwg" -> "b.dwg".
KORV_HOST_API std::wstring GetFileName(std::wstring const& path);

// GetFileName without its extension (see GetExtension).
// "C:\a\b.v1.dwg" -> "b.v1", ".dwg" -> "", "a." -> "a".
KORV_HOST_API std::wstring GetFileNameWithoutExtension(std::wstring const& path);

// The folder part: everything before the last separator, keeping the root's
// own separator ("C:\a" -> "C:\", "C:\a\b" -> "C:\a", "C:\a\" -> "C:\a",
// "C:a" -> "C:", "\\server\share\a" -> "\\server\share"); separators
// repeated before the last component go with it ("C:\a\\b" -> "C:\a").
// Empty when the path is empty, is a root only ("C:\", "\\server\share",
// "\\?\C:\"), or has no folder part ("a.dwg"). A URL's scheme and host
// count as its root: "http://h/a/b" -> "http://h/a", "http://h" -> "".
// Long paths have no length limit, here or anywhere in this file.
KORV_HOST_API std::wstring GetDirectoryName(std::wstring const& path);

// The extension of the last component, dot included: "a.dwg" -> ".dwg",
// "a" -> "", "a." -> "", "a.b\c" -> "".
KORV_HOST_API std::wstring GetExtension(std::wstring const& path);

// The root: "C:\a" -> "C:\", "C:a" -> "C:", "\a" -> "\",
// "\\server\share\a" -> "\\server\share", "\\?\C:\a" -> "\\?\C:\",
// "\\?\UNC\server\share\a" -> "\\?\UNC\server\share", "a" -> "", a URL -> "".
KORV_HOST_API std::wstring GetPathRoot(std::wstring const& path);

// `first` joined to `second`. A rooted or URL `second` is the result as it
// stands; an empty part gives the other; a separator is put between them
// unless `first` already ends in a separator or a drive colon: '/' after a
// URL, '\' otherwise. ".." is not resolved (see Util::CombineRelative).
KORV_HOST_API std::wstring Combine(std::wstring const& first, std::wstring const& second);

// True when the path starts with a separator or a drive letter and colon
// ("C:a" is rooted: it names a drive, if not a folder on it).
KORV_HOST_API bool IsPathRooted(std::wstring const& path);

// True when the path is a URL: a scheme of two or more letters, digits, '+',
// '-' or '.' (starting with a letter) followed by "://". One letter before a
// colon is a drive, never a scheme.
KORV_HOST_API bool IsPathURL(std::wstring const& path);

}  // namespace Util::Path

namespace Util {

// `relative` resolved against `folder`: "." and empty components are dropped
// and each ".." removes the component before it. A ".." that would climb
// above the root of `folder` (or, for a relative `folder`, above its start)
// is kept as it stands: ("D:\work", "..\..\a") -> "D:\..\a". A rooted or
// URL `relative` is returned unchanged; an empty one gives `folder`; a
// trailing separator of `relative` is kept; components that cancel out to
// nothing give ".". Separators of the result are backslashes where this
// function joins ('/' under a URL `folder`); the root of `folder` and the
// separators and texts of the components are kept.
// CombineRelative("D:\work\a", "..\b\c.dwg") -> "D:\work\b\c.dwg".
KORV_HOST_API std::wstring CombineRelative(std::wstring const& folder, std::wstring const& relative);

}  // namespace Util
