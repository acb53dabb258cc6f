/*
 * Sorts saved paths into URL, rooted, drive-relative and relative, with the URL test ahead of the
 * rooted one.
 */
#include "xrefservice/references/path_kind.h"

#include "host/db/host_application_services.h"
#include "host/util/path.h"

namespace ZdxUtil {

namespace {
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }
}  // namespace

bool IsPathURL(const std::wstring& path) { return krdbHostApplicationServices()->isURL(path.c_str()); }

bool IsPathAbsolute(const std::wstring& path) { return IsPathURL(path) || Util::Path::IsPathRooted(path); }

namespace Detail {

PathKind ClassifySavedPath(const std::wstring& path) {
  if (IsPathURL(path)) return PathKind::kUrl;
  if (!Util::Path::IsPathRooted(path)) return PathKind::kRelative;
  // "\a" has one leading separator and gives kDriveRelative; "\\s\a" has two and "C:\a" starts
  // with none, so both give kRooted.
  bool const oneSeparator = !path.empty() && IsSeparator(path[0]) && !(path.size() > 1 && IsSeparator(path[1]));
  return oneSeparator ? PathKind::kDriveRelative : PathKind::kRooted;
}

}  // namespace Detail
}  // namespace ZdxUtil
