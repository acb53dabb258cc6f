#include "host/platform/folder_handle_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/platform/never_destroyed.h"

namespace Korv::Platform {

FolderHandleCache::Handle::~Handle() {
  if (fd_ >= 0) ::close(fd_);
}

FolderHandleCache::Scope::Scope(FolderHandleCache& cache) : cache_(cache) { cache_.Begin(); }

FolderHandleCache::Scope::~Scope() { cache_.End(); }

FolderHandleCache::FolderHandleCache() : FolderHandleCache(Limits{}) {}

FolderHandleCache::FolderHandleCache(Limits limits) : limits_(limits) {}

void FolderHandleCache::Begin() {
  std::lock_guard<std::mutex> const lock(mutex_);
  ++scopes_;
}

void FolderHandleCache::End() {
  Handles released;
  {
    std::lock_guard<std::mutex> const lock(mutex_);
    if (--scopes_ == 0) released.swap(handles_);
  }
  // Closed outside the lock.
}

bool FolderHandleCache::Active() const {
  std::lock_guard<std::mutex> const lock(mutex_);
  return scopes_ > 0;
}

std::size_t FolderHandleCache::Size() const {
  std::lock_guard<std::mutex> const lock(mutex_);
  return handles_.size();
}

std::shared_ptr<FolderHandleCache::Handle const> FolderHandleCache::Find(std::string_view folder) {
  if (folder.empty() || folder.front() != '/' || limits_.folders == 0) return nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  if (scopes_ == 0) return nullptr;
  auto held = handles_.find(folder);
  if (held == handles_.end()) {
    if (handles_.size() >= limits_.folders) handles_.clear();
    held = handles_.try_emplace(std::string(folder)).first;
  }
  Entry& entry = held->second;
  if (entry.handle != nullptr || entry.failed) return entry.handle;
  // A folder asked for once or twice (one drawing in it: its search and its
  // read) would cost an open more than it saves.
  if (++entry.uses < limits_.usesBeforeOpen) return nullptr;
  std::string const key(folder);
  lock.unlock();
  int const fd = ::open(key.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::shared_ptr<Handle const> handle = fd >= 0 ? std::make_shared<Handle const>(fd) : nullptr;
  lock.lock();
  // The scope may have ended meanwhile, or the entry gone to make room:
  // the handle then serves this call only.
  if (scopes_ == 0) return handle;
  auto const now = handles_.find(key);
  if (now == handles_.end()) return handle;
  if (now->second.handle != nullptr) return now->second.handle;  // opened meanwhile
  // A folder that does not open is remembered too, so that each file
  // asked for in it costs one call, on its whole path, as without a scope.
  now->second.handle = handle;
  now->second.failed = handle == nullptr;
  return handle;
}

FolderHandleCache& FolderHandles() {
  static NeverDestroyed<FolderHandleCache> cache;
  return *cache;
}

namespace {

// The folder and the name of an absolute path ("/a/b" -> "/a", "b";
// "/b" -> "/", "b"); the name is empty when there is none to split off.
std::pair<std::string_view, std::string_view> Split(std::string const& path) {
  std::size_t const slash = path.rfind('/');
  if (path.empty() || path.front() != '/' || slash == std::string::npos || slash + 1 >= path.size()) {
    return {std::string_view(), std::string_view()};
  }
  std::string_view const whole(path);
  return {whole.substr(0, slash == 0 ? 1 : slash), whole.substr(slash + 1)};
}

}  // namespace

int StatNative(std::string const& path, struct stat& status, int flags) {
  auto const [folder, name] = Split(path);
  if (!name.empty() && name != "." && name != "..") {
    if (std::shared_ptr<FolderHandleCache::Handle const> const handle = FolderHandles().Find(folder)) {
      // `name` ends where `path` does: it is a C string.
      return ::fstatat(handle->fd(), name.data(), &status, flags);
    }
  }
  return ::fstatat(AT_FDCWD, path.c_str(), &status, flags);
}

int OpenNative(std::string const& path, int flags) {
  auto const [folder, name] = Split(path);
  if (!name.empty() && name != "." && name != "..") {
    if (std::shared_ptr<FolderHandleCache::Handle const> const handle = FolderHandles().Find(folder)) {
      return ::openat(handle->fd(), name.data(), flags);
    }
  }
  return ::open(path.c_str(), flags);
}

}  // namespace Korv::Platform
