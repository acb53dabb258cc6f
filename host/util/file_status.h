#pragma once

// What the file system says of one file or folder, as the host's file-status
// query fills it in, and the host's conversion of file URLs to paths.

#include <cstdint>
#include <string>

#include "host/export.h"
#include "host/platform/win_types.h"

// A snapshot of a file's status. Times are 64-bit time values: whole seconds
// since 1970-01-01 00:00:00 UTC (the fraction is cut off), which is also how
// the host records a file's date elsewhere (a data link's source date).
struct CFileStatus {
  std::int64_t lastWriteTime = 0;
  std::int64_t lastAccessTime = 0;
  // The status-change time: POSIX keeps no creation time that every file
  // system reports.
  std::int64_t changeTime = 0;
  std::uint64_t size = 0;
  // FILE_ATTRIBUTE_* bits, as Util::File::GetAttributes gives them.
  DWORD attributes = 0;
  // The absolute host path (Korv::Platform::FullHostPath of the path asked
  // for).
  std::wstring fullName;
};

namespace KrUt {

// Fills `status` for the file or folder that the host path names and answers
// true. A symbolic link reports its target (itself when the target is gone).
// False, with `status` untouched, when the path names nothing that exists or
// cannot be examined (a URL, an unmapped drive, a NUL inside it, no
// permission). Never throws.
KORV_HOST_API bool GetFileStatus(std::wstring const& path, CFileStatus& status);
KORV_HOST_API bool GetFileStatus(const wchar_t* path, CFileStatus& status);

// The host path of a "file:" URL: "file:///C:/a%20b/c.dwg" -> "C:\a b\c.dwg",
// "file://server/share/a" -> "\\server\share\a" ("localhost" is the local
// machine), "file:///a/b" -> "\a\b"; %XX escapes are UTF-8, a query or
// fragment is dropped. A URL of any other scheme has no local
// path: empty. A text that is no URL is already a path and comes back as it
// is. An escape that decodes to NUL, or a malformed one, gives empty.
KORV_HOST_API std::wstring GetPathFromUrl(std::wstring const& url);

}  // namespace KrUt
