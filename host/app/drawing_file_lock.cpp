#include "host/app/drawing_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace Korv::App {

namespace {

struct flock WholeFile(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // to the end, however the file grows
  range.l_pid = 0;  // required of open-file-description locks
  return range;
}

// Whether a host keeps the file locked as a loaded reference
// (KrEdXrefFileLock, load control 1: an exclusive flock), which hosts that
// honour it do not write. Asked with a shared flock, given back at once.
bool HeldAsReference(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

}  // namespace

DrawingFileLock::~DrawingFileLock() { Release(); }

DrawingFileLock::Outcome DrawingFileLock::Take(std::string const& nativePath) {
  Release();
  int const fd = ::open(nativePath.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Outcome::kNotLockable;
  struct flock range = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
    int const cause = errno;
    ::close(fd);
    return cause == EAGAIN || cause == EACCES ? Outcome::kHeldElsewhere : Outcome::kNotLockable;
  }
  if (HeldAsReference(fd)) {
    ::close(fd);
    return Outcome::kHeldElsewhere;
  }
  fd_ = fd;
  path_ = nativePath;
  return Outcome::kHeld;
}

void DrawingFileLock::Release() noexcept {
  if (fd_ < 0) return;
  // Closing the last descriptor of the description gives its lock back.
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool DrawingFileLock::HeldByAnyone(std::string const& nativePath) {
  int const fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct flock range = WholeFile(F_WRLCK);
  bool const held = (::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK) || HeldAsReference(fd);
  ::close(fd);
  return held;
}

}  // namespace Korv::App
