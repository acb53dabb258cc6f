#include "host/platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <utility>

#include "host/platform/file_writes.h"

namespace Korv::Platform {
namespace {

namespace Writes = FileWrites;

constexpr std::string_view kMarker = ".tmp-";

std::string_view NameOf(std::string const& native) {
  std::string_view const path(native);
  return path.substr(path.find_last_of('/') + 1);
}

// The process id in "<target>.tmp-<pid>-<n>", or 0 when `name` is not of
// that form.
pid_t WriterOf(std::string_view name, std::string_view targetName) noexcept {
  if (name.size() <= targetName.size() + kMarker.size() || name.substr(0, targetName.size()) != targetName ||
      name.substr(targetName.size(), kMarker.size()) != kMarker) {
    return 0;
  }
  std::string_view const rest = name.substr(targetName.size() + kMarker.size());
  std::size_t const dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size() || dash > 9) return 0;
  if (rest.substr(0, dash).find_first_not_of("0123456789") != std::string_view::npos ||
      rest.substr(dash + 1).find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  pid_t pid = 0;
  std::from_chars(rest.data(), rest.data() + dash, pid);
  return pid;
}

// Takes away the temporary files of earlier writers of `target` whose
// process is gone (killed before their rename). Those of running processes
// (a write going on now, in this process or another) are left alone.
void RemoveStaleTemporaries(std::string const& target) {
  std::string const folder = FolderOfNativePath(target);
  std::string_view const targetName = NameOf(target);
  DIR* const listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  while (dirent const* const entry = ::readdir(listing)) {
    pid_t const pid = WriterOf(entry->d_name, targetName);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    Writes::Unlink(folder + "/" + entry->d_name);
  }
  ::closedir(listing);
}

}  // namespace

std::string FolderOfNativePath(std::string const& native) {
  std::size_t const slash = native.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : native.substr(0, slash);
}

bool IsTemporaryFileOf(std::string_view name, std::string_view targetName) noexcept {
  return WriterOf(name, targetName) > 0;
}

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  if (fd_ >= 0) Writes::Close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) Writes::Unlink(temporary_);
  temporary_.clear();
}

int AtomicFile::Create(mode_t mode) {
  Discard();
  replaced_ = false;
  RemoveStaleTemporaries(target_);
  // Beside the target, so that the rename stays on one file system. A name
  // left by a process that had this one's id before is not taken.
  static std::atomic<unsigned> counter{0};
  std::string const prefix = target_ + std::string(kMarker) + std::to_string(::getpid()) + "-";
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    temporary_ = prefix + std::to_string(counter.fetch_add(1));
    error = Writes::Open(temporary_, O_WRONLY | O_CREAT | O_EXCL, mode, fd_);
  }
  if (error != 0) temporary_.clear();
  return error;
}

int AtomicFile::Write(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  return Writes::WriteAll(fd_, bytes);
}

int AtomicFile::Commit(Existing existing) {
  if (fd_ < 0) return EBADF;
  // The data is on the disk before the name points at it: a power cut after
  // the rename cannot leave the target empty.
  int error = Writes::Sync(fd_);
  int const closed = Writes::Close(fd_);
  fd_ = -1;
  if (error == 0) error = closed;
  if (error == 0) error = Writes::Rename(temporary_, target_, existing == Existing::kReplace);
  if (error != 0) {
    Discard();
    return error;
  }
  temporary_.clear();
  replaced_ = true;
  return Writes::SyncFolder(FolderOfNativePath(target_));
}

int ReplaceFileWhole(std::string const& target, std::string_view bytes, mode_t mode) {
  AtomicFile file(target);
  int error = file.Create(mode);
  if (error == 0) error = file.Write(bytes);
  if (error == 0) error = file.Commit();
  return error;
}

}  // namespace Korv::Platform
