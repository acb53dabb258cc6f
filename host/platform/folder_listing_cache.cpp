#include "host/platform/folder_listing_cache.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <utility>

#include "host/platform/case_fold.h"
#include "host/platform/utf8.h"
#include "host/platform/never_destroyed.h"

namespace Korv::Platform {

namespace {

std::wstring ToUpper(std::wstring_view text) {
  std::wstring result(text);
  for (wchar_t& c : result) {
    c = Util::ToUpperInvariant(c);
  }
  return result;
}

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

}  // namespace

FolderListingCache::FolderListingCache() : FolderListingCache(Limits{}) {}

FolderListingCache::FolderListingCache(Limits limits) : limits_(limits) {}

FolderListingCache::~FolderListingCache() = default;

std::optional<std::string> FolderListingCache::FindIgnoringCase(std::string const& folder, std::wstring_view name) {
  const std::wstring upperWanted = ToUpper(name);
  const std::string key = KeyOf(upperWanted);
  auto probe = [&](Listing const& listing) -> std::optional<std::string> {
    const auto found = listing.byUpperName.find(key);
    if (found == listing.byUpperName.end() ||
        !SameIgnoringCase(upperWanted, Util::MakeWideString(std::string_view(found->second)))) {
      return std::nullopt;
    }
    return found->second;
  };

  const std::lock_guard<std::mutex> lock(mutex_);
  const auto held = listings_.find(folder);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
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
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view native(entry->d_name);
    if (native == "." || native == "..") {
      continue;
    }
    auto [slot, added] = fresh.byUpperName.try_emplace(KeyOf(ToUpper(Util::MakeWideString(native))), native);
    if (!added && native < slot->second) {
      slot->second = std::string(native);
    }
  }
  std::optional<std::string> answer = probe(fresh);
  // A listing that cannot be trusted would be read again on its next use
  // anyway: it is not kept.
  if (StampIsSettled(info.st_mtim, readStart) && StampIsSettled(info.st_ctim, readStart) &&
      MakeRoom(fresh.byUpperName.size())) {
    names_ += fresh.byUpperName.size();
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
  names_ -= listing->second.byUpperName.size();
  recency_.erase(listing->second.recent);
  listings_.erase(listing);
}

bool FolderListingCache::MakeRoom(std::size_t names) {
  if (limits_.folders == 0 || names > limits_.names) {
    return false;
  }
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
