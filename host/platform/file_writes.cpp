/*
 * Wraps the system calls that change files so that each returns 0 or an errno value, and lets a
 * live FileWriteFaults make a chosen one fail. Each wrapper first asks Injected, which records the
 * call and may answer with an error; apart from Close, the wrapper then returns without touching
 * the system. The fault state is one object for the process, guarded by its mutex.
 */
#include "host/platform/file_writes.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <mutex>

namespace Korv::Platform::FileWrites {
namespace {

// The faults of a live FileWriteFaults; `active` keeps the usual path to one
// atomic load.
struct Faults {
  std::atomic<bool> active{false};
  std::mutex mutex;
  std::uint64_t failAt = 0;
  int error = 0;
  std::vector<Call> calls;
};

Faults& TheFaults() {
  static Faults faults;
  return faults;
}

}  // namespace

int Injected(Call call) noexcept {
  Faults& faults = TheFaults();
  // The acquire pairs with the release store in the FileWriteFaults constructor.
  if (!faults.active.load(std::memory_order_acquire)) return 0;
  std::lock_guard const lock(faults.mutex);
  try {
    faults.calls.push_back(call);
  } catch (...) {
    // The function is noexcept, so a failure to grow the list is reported as an error of the call.
    return ENOMEM;
  }
  // The call is already in the list, so counting starts at 1: with failAt 3 the third call fails
  // and the fourth goes through. A failAt of 0 never matches and only records.
  return faults.calls.size() == faults.failAt ? faults.error : 0;
}

const char* NameOf(Call call) noexcept {
  switch (call) {
    case Call::kOpen: return "open";
    case Call::kWrite: return "write";
    case Call::kSync: return "sync";
    case Call::kClose: return "close";
    case Call::kRename: return "rename";
    case Call::kUnlink: return "unlink";
    case Call::kSyncFolder: return "sync folder";
  }
  return "?";
}

int Open(std::string const& native, int flags, mode_t mode, int& fd) noexcept {
  // Set first, so an injected failure also leaves the caller with -1.
  fd = -1;
  if (int const error = Injected(Call::kOpen)) return error;
  do {
    fd = ::open(native.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? errno : 0;
}

int WriteAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    // Asked on every pass: 10 bytes taken as 4 and then 6 count as two writes, and an empty text
    // counts as none. After a failure, earlier parts stay written.
    if (int const error = Injected(Call::kWrite)) return error;
    ssize_t const put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return EIO;  // a write that takes nothing would never end
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

int Sync(int fd) noexcept {
  if (int const error = Injected(Call::kSync)) return error;
  return ::fsync(fd) == 0 ? 0 : errno;
}

int Close(int fd) noexcept {
  if (int const error = Injected(Call::kClose)) {
    ::close(fd);  // closed all the same, as the system's close does
    return error;
  }
  // Retrying close after EINTR could close a descriptor another thread just
  // got; the descriptor is gone either way.
  return ::close(fd) == 0 ? 0 : errno;
}

int Rename(std::string const& from, std::string const& to, bool replace) noexcept {
  if (int const error = Injected(Call::kRename)) return error;
  // Without `replace`, an existing target makes the rename fail with EEXIST, in one step with the
  // check.
  int const result = replace ? ::rename(from.c_str(), to.c_str())
                             : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  return result == 0 ? 0 : errno;
}

int Unlink(std::string const& native) noexcept {
  if (int const error = Injected(Call::kUnlink)) return error;
  return ::unlink(native.c_str()) == 0 ? 0 : errno;
}

int SyncFolder(std::string const& folder) noexcept {
  if (int const error = Injected(Call::kSyncFolder)) return error;
  int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // Kept before closing, which may change errno.
  int const error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // EINVAL from fsync means that this kind of file cannot be synced, so it counts as success; an
  // injected EINVAL has already been returned above.
  return error == EINVAL ? 0 : error;
}

FileWriteFaults::FileWriteFaults(std::uint64_t failAt, int error) {
  Faults& faults = TheFaults();
  std::lock_guard const lock(faults.mutex);
  // Only one FileWriteFaults may be live at a time, as all share this state.
  assert(!faults.active.load());
  faults.failAt = failAt;
  faults.error = error;
  faults.calls.clear();
  faults.active.store(true, std::memory_order_release);
}

FileWriteFaults::~FileWriteFaults() {
  Faults& faults = TheFaults();
  std::lock_guard const lock(faults.mutex);
  faults.active.store(false, std::memory_order_release);
  faults.calls.clear();
}

std::vector<Call> FileWriteFaults::Calls() const {
  Faults& faults = TheFaults();
  std::lock_guard const lock(faults.mutex);
  // Copied under the lock, since other threads may still be adding calls.
  return faults.calls;
}

}  // namespace Korv::Platform::FileWrites
