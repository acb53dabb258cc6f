#pragma once

// Remembered folder listings for the case-insensitive file look-up.
//
// Finding "D1234.DWG" in a folder that holds "d1234.dwg" means reading the
// folder. A project that asks for many names in one large folder (every
// reference tries several places, and a missing file is asked for in each)
// would read the whole folder once per miss. The cache reads a folder once,
// indexes its names by their invariant upper case, and answers later
// look-ups with a hash probe.
//
// A listing is used only while it is known to be current: each look-up
// stats the folder, and a listing whose folder has another modification or
// status-change time (nanoseconds), inode or device is read again, so that
// names created, renamed or deleted since are seen. The status-change time
// is there because no one can set it: a folder whose modification time was
// put back, or a new folder that got the old one's inode, still shows as
// changed. Both times come from a clock that ticks coarsely, so a change made
// in the same tick as the read could leave them as they were; a listing read
// while its folder's times were not yet in the past (by the coarse clock; by
// two seconds on a file system whose times have no sub-second part) is
// therefore not kept, and the folder is read again on its next use.
//
// The cache is bounded: at most Limits::folders listings and Limits::names
// names over all of them; the least recently used listings go first. A
// folder with more names than the whole bound is held alone, until another
// listing needs the room: read again for every name missing from it, a
// project of that many drawings in one folder would take time in the square
// of its size.
//
// Thread-safe; non-copyable.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/export.h"

namespace Korv::Platform {

class KORV_HOST_API FolderListingCache {
 public:
  struct Limits {
    std::size_t folders = 64;
    std::size_t names = 100'000;
  };
  // What the cache did so far and holds now, for tests and benchmarks.
  struct Stats {
    std::size_t folderReads = 0;  // folders read, whether kept or not
    std::size_t folders = 0;      // listings held
    std::size_t names = 0;        // names held over all listings
  };

  FolderListingCache();
  explicit FolderListingCache(Limits limits);
  ~FolderListingCache();
  FolderListingCache(FolderListingCache const&) = delete;
  FolderListingCache& operator=(FolderListingCache const&) = delete;

  // The entry of the native folder `folder` whose name equals `name` under
  // Util::ToUpperInvariant (compared as wide strings; native names that are
  // not UTF-8 take U+FFFD), or nothing when none does or the folder cannot
  // be read. When several do ("a.txt" and "A.TXT" asked for as "A.Txt"),
  // the smallest native name in byte order wins, so the answer never depends
  // on the order of the directory. "." and ".." are never found.
  // `folderStatus`, when given, is what stat() said of the folder just now,
  // which is then not asked again.
  std::optional<std::string> FindIgnoringCase(std::string const& folder, std::wstring_view name,
                                              struct stat const* folderStatus = nullptr);

  // Forgets every listing (the counters stay).
  void Clear();
  Stats CurrentStats() const;

 private:
  using Recency = std::list<std::string>;  // native folders, most recent first
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    std::timespec modified{};
    std::timespec changed{};
    // The native names end to end, each ended by a NUL, and an open-address
    // table over them by their key (the invariant upper case of the name,
    // in UTF-8), which holds for each key the smallest native name in byte
    // order with it. A folder of a hundred thousand drawings then costs
    // about 30 bytes a name, not the 170 of a map of two strings.
    struct Slot {
      std::uint32_t hash = 0;
      std::uint32_t name = 0;  // 1 + the name's start in `names`; 0 for none
    };
    std::string names;
    std::vector<Slot> slots;  // a power of two of them, at most three quarters used
    std::size_t count = 0;    // keys held
    Recency::iterator recent;

    // The native name of `key` (KeyOf), or null.
    char const* Find(std::string const& key, std::uint32_t hash) const;
    // Adds the name at `at` in `names` under its key, or keeps it in place
    // of a larger name of the same key.
    void Add(std::uint32_t at);
  };
  using Listings = std::unordered_map<std::string, Listing>;

  void Forget(Listings::iterator listing);
  // Makes room for a listing of `names` names (all of it, for one larger
  // than the bound); false when none is kept at all.
  bool MakeRoom(std::size_t names);

  Limits const limits_;
  mutable std::mutex mutex_;
  Listings listings_;
  Recency recency_;
  std::size_t names_ = 0;
  std::size_t folderReads_ = 0;
};

// Whether what was read of a folder at `readStart` (by the coarse clock,
// the one the kernel stamps folders with) will see every later change of a
// folder stamped `stamp` as another stamp: the stamp must already be over.
// A stamp without a sub-second part likely comes from a file system that
// keeps whole (or even) seconds, where a later change in the same two
// seconds could get the same stamp.
KORV_HOST_API bool StampIsSettled(std::timespec stamp, std::timespec const& readStart);

// The process's cache, used by ToNativePath.
KORV_HOST_API FolderListingCache& FolderListings();

}  // namespace Korv::Platform
