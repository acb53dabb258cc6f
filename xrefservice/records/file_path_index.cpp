/*
 * Keeps a map from upper-cased path to object id; adding and finding both go through FilePathKey,
 * so they agree on what counts as equal.
 */
#include "xrefservice/records/file_path_index.h"

#include "host/platform/case_fold.h"

namespace Util {

std::wstring FilePathKey(std::wstring_view path) {
  return ToUpperInvariant(path);
}

void FilePathIndex::Add(std::wstring_view path, KrDbObjectId id) { ids_.emplace(FilePathKey(path), id); }

KrDbObjectId FilePathIndex::Find(AbsoluteFilePath const& path) const {
  auto const found = ids_.find(FilePathKey(path.text()));
  return found != ids_.end() ? found->second : KrDbObjectId();
}

}  // namespace Util
