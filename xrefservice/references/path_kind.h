#pragma once

// How the reference handlers tell kinds of saved paths apart.
//
//   URL             the host's URL test says so          taken as it stands
//   rooted          from a drive root, a drive ("C:a"),   taken as it stands
//                   or a share ("\\server\share\a")
//   drive-relative  one leading separator ("\proj\a")     joined to the drive
//                                                         root of the folder
//   relative        anything else                         combined with the
//                                                         folder
//
// Both separators count, as they do on the platform: "/proj/a" is
// drive-relative like "\proj\a", and "//server/share" is a share.

#include <string>

#include "xrefservice/export.h"

namespace ZdxUtil {

// True exactly when the host application services' URL test says so.
KRX_API bool IsPathURL(const std::wstring& path);
// A URL or a rooted path (host/util/path.h's IsPathRooted).
KRX_API bool IsPathAbsolute(const std::wstring& path);

namespace Detail {

enum class PathKind { kUrl, kRooted, kDriveRelative, kRelative };
PathKind ClassifySavedPath(const std::wstring& path);

}  // namespace Detail
}  // namespace ZdxUtil
