#include "host/platform/folder_listing_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "host/platform/case_fold.h"
#include "host/platform/utf8.h"
#include "host/platform/never_destroyed.h"

namespace Korv::Platform {

namespace {

bool SameIgnoringCase(std::wstring_view upperWanted, std::wstring_view candidate) {
  if (upperWanted.size() != candidate.size()) {
    return false;
  }
  for (std::size_t i = 0; i < candidate.size(); ++i) {
    if (Util::ToUpperInvariant(candidate[i]) != upperWanted[i]) {
      return false;
    }
  }
  return true;
}

bool Earlier(std::timespec const& a, std::timespec const& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

bool Same(std::timespec const& a, std::timespec const& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// UTF-8 is the key rather than the wide string: short names then fit in the
// string itself, which halves what a listing of many names holds. Two wide
// strings can share a UTF-8 form (a surrogate pair and the code point it
// encodes), so a probe checks what it found against the wide name.
std::string KeyOf(std::wstring_view upper) { return Util::MakeNarrowString(upper); }

std::string KeyOfNative(std::string_view native) { return KeyOf(Util::ToUpperInvariant(Util::MakeWideString(native))); }

std::uint32_t HashOf(std::string const& key) { return static_cast<std::uint32_t>(std::hash<std::string>()(key)); }

}  // namespace

char const* FolderListingCache::Listing::Find(std::string const& key, std::uint32_t hash) const {
  if (slots.empty()) return nullptr;
  std::size_t const mask = slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot const& slot = slots[i];
    if (slot.name == 0) return nullptr;
    char const* const name = names.data() + (slot.name - 1);
    if (slot.hash == hash && KeyOfNative(name) == key) return name;
  }
}

void FolderListingCache::Listing::Add(std::uint32_t at) {
  char const* const native = names.data() + at;
  std::string const key = KeyOfNative(native);
  std::uint32_t const hash = HashOf(key);
  std::size_t const mask = slots.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots[i];
    if (slot.name == 0) {
      slot = Slot{hash, at + 1};
      ++count;
      return;
    }
    char const* const held = names.data() + (slot.name - 1);
    if (slot.hash == hash && KeyOfNative(held) == key) {
      if (std::string_view(native) < std::string_view(held)) slot.name = at + 1;
      return;
    }
  }
}

FolderListingCache::FolderListingCache() : FolderListingCache(Limits{}) {}

FolderListingCache::FolderListingCache(Limits limits) : limits_(limits) {}

FolderListingCache::~FolderListingCache() = default;

std::optional<std::string> FolderListingCache::FindIgnoringCase(std::string const& folder, std::wstring_view name,
                                                                struct stat const* folderStatus) {
  const std::wstring upperWanted = Util::ToUpperInvariant(name);
  const std::string key = KeyOf(upperWanted);
  const std::uint32_t hash = HashOf(key);
  auto probe = [&](Listing const& listing) -> std::optional<std::string> {
    char const* const found = listing.Find(key, hash);
    if (found == nullptr || !SameIgnoringCase(upperWanted, Util::MakeWideString(std::string_view(found)))) {
      return std::nullopt;
    }
    return std::string(found);
  };

  const std::lock_guard<std::mutex> lock(mutex_);
  const auto held = listings_.find(folder);
  struct stat info {};
  if (folderStatus != nullptr) {
    info = *folderStatus;
  } else if (::stat(folder.c_str(), &info) != 0) {
    info.st_mode = 0;
  }
  if (!S_ISDIR(info.st_mode)) {
    if (held != listings_.end()) {
      Forget(held);
    }
    return std::nullopt;
  }
  if (held != listings_.end()) {
    Listing& listing = held->second;
    if (listing.device == info.st_dev && listing.inode == info.st_ino && Same(listing.modified, info.st_mtim) &&
        Same(listing.changed, info.st_ctim)) {
      recency_.splice(recency_.begin(), recency_, listing.recent);
      return probe(listing);
    }
    Forget(held);
  }

  // The clock is read before the folder: whatever changes after this moment
  // is stamped with this time or a later one.
  std::timespec readStart{};
  clock_gettime(CLOCK_REALTIME_COARSE, &readStart);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
  if (!dir) {
    return std::nullopt;
  }
  ++folderReads_;
  Listing fresh;
  fresh.device = info.st_dev;
  fresh.inode = info.st_ino;
  fresh.modified = info.st_mtim;
  fresh.changed = info.st_ctim;
  // The names first, then the table sized for them.
  std::vector<std::uint32_t> starts;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view native(entry->d_name);
    if (native == "." || native == "..") {
      continue;
    }
    if (fresh.names.size() + native.size() + 1 > UINT32_MAX) {
      break;  // four gigabytes of names: the rest is not found ignoring case
    }
    starts.push_back(static_cast<std::uint32_t>(fresh.names.size()));
    fresh.names.append(native);
    fresh.names.push_back('\0');
  }
  fresh.names.shrink_to_fit();
  std::size_t capacity = 8;
  while (capacity * 3 < starts.size() * 4) capacity *= 2;
  fresh.slots.assign(capacity, Listing::Slot{});
  for (std::uint32_t const start : starts) fresh.Add(start);
  std::vector<std::uint32_t>().swap(starts);
  std::optional<std::string> answer = probe(fresh);
  // A listing that cannot be trusted would be read again on its next use
  // anyway: it is not kept.
  if (StampIsSettled(info.st_mtim, readStart) && StampIsSettled(info.st_ctim, readStart) &&
      MakeRoom(fresh.count)) {
    names_ += fresh.count;
    recency_.push_front(folder);
    fresh.recent = recency_.begin();
    listings_.emplace(folder, std::move(fresh));
  }
  return answer;
}

void FolderListingCache::Clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  listings_.clear();
  recency_.clear();
  names_ = 0;
}

FolderListingCache::Stats FolderListingCache::CurrentStats() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return Stats{folderReads_, listings_.size(), names_};
}

void FolderListingCache::Forget(Listings::iterator listing) {
  names_ -= listing->second.count;
  recency_.erase(listing->second.recent);
  listings_.erase(listing);
}

bool FolderListingCache::MakeRoom(std::size_t names) {
  if (limits_.folders == 0) {
    return false;
  }
  // A folder of more names than the whole bound is held alone: read again
  // for every name asked for in it, a project of that many drawings in one
  // folder, some of them missing, would cost the square of its size.
  while (!recency_.empty() && (listings_.size() >= limits_.folders || names_ + names > limits_.names)) {
    Forget(listings_.find(recency_.back()));
  }
  return true;
}

bool StampIsSettled(std::timespec stamp, std::timespec const& readStart) {
  if (stamp.tv_nsec == 0) {
    stamp.tv_sec += 2;
  }
  return Earlier(stamp, readStart);
}

// Never destroyed: a session that ends during exit may still search.
FolderListingCache& FolderListings() {
  static Korv::Platform::NeverDestroyed<FolderListingCache> cache;
  return *cache;
}

}  // namespace Korv::Platform
