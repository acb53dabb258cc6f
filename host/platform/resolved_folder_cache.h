#pragma once

// Remembered conversions of host folders to native folders, for the paths
// that do not exist as written (a drawing saved as "P:\Projects\SITE\a.dwg"
// whose folder is "/srv/projects/site").
//
// Such a folder is found component by component, some of them by reading a
// folder for a name equal ignoring case; a project asks for many files in
// the same few folders, and would repeat that walk for each. The cache keeps
// the answer with what it rests on: each folder that was searched ignoring
// case (device, inode, modification and status-change times), and the
// native folder itself (device and inode). An answer is used only while
// every searched folder is unchanged (no name was added, removed or renamed
// there, so the names found are still the ones the walk would find and none
// exists as written yet) and the native folder is still there; else it is
// forgotten and the walk is done again. A folder stamped in the same coarse
// clock tick as the walk began is not relied on (StampIsSettled), so the
// answer is not kept.
//
// Bounded (Limits::entries; all are forgotten when it is full). Thread-safe;
// non-copyable.

#include <sys/stat.h>

#include <cstddef>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/export.h"

namespace Korv::Platform {

class KORV_HOST_API ResolvedFolderCache {
 public:
  struct Limits {
    std::size_t entries = 4096;
  };
  // A folder that was searched ignoring case, as it was before the search.
  struct Searched {
    std::string folder;
    struct stat status {};
  };

  ResolvedFolderCache();
  explicit ResolvedFolderCache(Limits limits);
  ResolvedFolderCache(ResolvedFolderCache const&) = delete;
  ResolvedFolderCache& operator=(ResolvedFolderCache const&) = delete;

  // The native folder of `hostFolder` (the key its caller makes of it),
  // while it is still what a walk would find; nothing otherwise.
  std::optional<std::string> Find(std::string const& hostFolder);
  // Remembers that `hostFolder` is the native folder `native`, found by a
  // walk that began at `walkStart` (by CLOCK_REALTIME_COARSE) and searched
  // the folders `searched`.
  void Remember(std::string const& hostFolder, std::string const& native, std::vector<Searched> const& searched,
                std::timespec const& walkStart);

  void Clear();
  std::size_t Size() const;

 private:
  struct Entry {
    std::string native;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<Searched> searched;
  };

  Limits const limits_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// The process's cache, used by ToNativePath.
KORV_HOST_API ResolvedFolderCache& ResolvedFolders();

}  // namespace Korv::Platform
