#pragma once

// File operations of the host utility library. Paths are host paths
// (host/platform/path_mapping.h maps them onto the native file system).

#include <string>

#include "host/export.h"
#include "host/platform/win_types.h"
#include "host/util/date_time.h"

namespace Util::File {

// True when the path names something that exists and is not a folder (a
// file, or a pipe or device that a file name leads to). Never throws: an
// empty path, a URL, a path on an unmapped drive, one with a NUL inside or
// one that cannot be examined answers false. A symbolic link counts as the
// file it is, as the platform reports links: a link whose target is gone (or
// a loop of links) still exists; a link to a folder is a folder.
KORV_HOST_API bool Exists(std::wstring const& path);

// Copies `source` (a file; a link is followed) to `target`, with its
// permissions and its last write time, as the platform's copy keeps them. An
// existing target is replaced only when `overwrite` is true, and never when
// it is read-only (see GetAttributes) or a folder. The copy is written to a
// temporary file beside the target, synced, and renamed over it
// (host/platform/atomic_file.h), so a failed copy leaves the target as it was
// and no temporary file behind; with `overwrite` false a target that appears
// meanwhile is not replaced either.
// Throws Util::Exceptions::ManagedException naming the file and the cause.
KORV_HOST_API void Copy(std::wstring const& source, std::wstring const& target, bool overwrite);

// Deletes the file; a symbolic link is removed itself, not its target. A
// file that does not exist (nor its folder) is not an error. A folder, a
// read-only file (as on the platform), a file that cannot be deleted, or a
// path that names nothing here (a URL, an unmapped drive) throws
// Util::Exceptions::ManagedException naming the file and the cause.
KORV_HOST_API void Delete(std::wstring const& path);

// The file's attributes, FILE_ATTRIBUTE_* bits: READONLY when the file cannot
// be written, by this process or by anyone (no write permission bit at all,
// which also holds for root), HIDDEN for a name starting with '.', DIRECTORY
// for a folder, REPARSE_POINT for a symbolic link (with DIRECTORY or READONLY
// as its target has them), NORMAL when none of these holds. Throws
// Util::Exceptions::ManagedException naming the path and the cause when it
// does not exist or cannot be examined.
KORV_HOST_API DWORD GetAttributes(std::wstring const& path);

}  // namespace Util::File

namespace Util {

// What the file system says of one path, read when asked.
class KORV_HOST_API FileInfo {
 public:
  explicit FileInfo(std::wstring path);

  std::wstring const& FullName() const noexcept { return path_; }

  // The last write time in universal time, to the millisecond (the rest is
  // cut off, never rounded up); a symbolic link gives its target's time, or
  // its own when the target is gone. For a path that does not exist (also
  // below a file, on an unmapped drive, or a URL), 1601-01-01 00:00:00, as
  // the platform answers; a path that cannot be examined (no permission on a
  // folder, a loop of links) throws Util::Exceptions::ManagedException naming
  // the path and the cause.
  DateTime get_LastWriteTimeUtc() const;

 private:
  std::wstring path_;
};

}  // namespace Util
