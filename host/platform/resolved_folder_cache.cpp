/*
 * Keeps folder answers in a map and proves each one again with stat calls before handing it out.
 * Remember stores an answer together with the folder states its caller recorded, and Find compares
 * those states with the folders as they are now, dropping the entry on any mismatch. One mutex
 * guards the map: Find holds it during its stat calls, while Remember does its checks before
 * taking it.
 */
#include "host/platform/resolved_folder_cache.h"

#include "host/platform/folder_listing_cache.h"
#include "host/platform/never_destroyed.h"

namespace Korv::Platform {

namespace {

bool Same(std::timespec const& a, std::timespec const& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Device and inode tell a folder replaced under the same path; the status-change time also tells a
// change after which a program set the modification time back.
bool Unchanged(struct stat const& before, struct stat const& now) {
  return before.st_dev == now.st_dev && before.st_ino == now.st_ino && Same(before.st_mtim, now.st_mtim) &&
         Same(before.st_ctim, now.st_ctim);
}

}  // namespace

ResolvedFolderCache::ResolvedFolderCache() : ResolvedFolderCache(Limits{}) {}

ResolvedFolderCache::ResolvedFolderCache(Limits limits) : limits_(limits) {}

std::optional<std::string> ResolvedFolderCache::Find(std::string const& hostFolder) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(hostFolder);
  if (found == entries_.end()) {
    return std::nullopt;
  }
  Entry const& entry = found->second;
  bool valid = true;
  for (Searched const& searched : entry.searched) {
    struct stat now {};
    // Once valid is false, the && skips the remaining stat calls.
    valid = valid && ::stat(searched.folder.c_str(), &now) == 0 && Unchanged(searched.status, now);
  }
  struct stat folder {};
  // Times are not compared here: new files in the native folder change them but not the answer.
  valid = valid && ::stat(entry.native.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
          folder.st_dev == entry.device && folder.st_ino == entry.inode;
  if (!valid) {
    entries_.erase(found);
    return std::nullopt;
  }
  return entry.native;
}

void ResolvedFolderCache::Remember(std::string const& hostFolder, std::string const& native,
                                   std::vector<Searched> const& searched, std::timespec const& walkStart) {
  for (Searched const& folder : searched) {
    // One unsettled stamp drops the whole answer, since a later change within that tick could
    // leave the stamp equal and Find would not notice.
    if (!StampIsSettled(folder.status.st_mtim, walkStart) || !StampIsSettled(folder.status.st_ctim, walkStart)) {
      return;
    }
  }
  struct stat info {};
  if (::stat(native.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  // Without this return, a limit of 0 would still keep one entry, inserted after the clear.
  if (limits_.entries == 0) {
    return;
  }
  if (entries_.size() >= limits_.entries) {
    entries_.clear();
  }
  entries_[hostFolder] = Entry{native, info.st_dev, info.st_ino, searched};
}

void ResolvedFolderCache::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

std::size_t ResolvedFolderCache::Size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// Never destroyed: a session that ends during exit may still search.
ResolvedFolderCache& ResolvedFolders() {
  static Korv::Platform::NeverDestroyed<ResolvedFolderCache> cache;
  return *cache;
}

}  // namespace Korv::Platform
