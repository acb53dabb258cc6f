/*
 * Answers whether a path names a regular file that opens for reading, from the disk the first time
 * and from the map afterwards. Refusals are remembered too, so a file that appears later stays
 * inaccessible until its entry is dropped.
 */
#include "host/underlays/path_access_list.h"

#include <fstream>
#include <optional>

#include <sys/stat.h>

#include "host/platform/path_mapping.h"

KrPathAccessList* KrPathAccessList::getCache() {
  static KrPathAccessList* const cache = new KrPathAccessList;  // never destroyed, for a late teardown too
  return cache;
}

bool KrPathAccessList::isAccessible(const wchar_t* path) {
  if (path == nullptr || *path == L'\0') return false;
  auto const known = known_.find(path);
  if (known != known_.end()) return known->second;
  bool accessible = false;
  if (std::optional<std::string> const native = Korv::Platform::ToNativePath(path)) {
    struct stat info {};
    // The type is tested before the open, since opening a folder can succeed and opening a pipe
    // can block.
    accessible = ::stat(native->c_str(), &info) == 0 && S_ISREG(info.st_mode) && std::ifstream(*native).good();
  }
  known_.emplace(path, accessible);
  return accessible;
}

void KrPathAccessList::forget(const wchar_t* path) {
  if (path != nullptr) known_.erase(path);
}
