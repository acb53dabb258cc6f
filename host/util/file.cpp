#include "host/util/file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "host/platform/atomic_file.h"
#include "host/platform/path_mapping.h"
#include "host/util/exceptions.h"
#include "host/util/strings.h"

namespace Util {

namespace {

using Exceptions::ManagedException;

std::wstring Cause(int errnoValue) { return MakeWideString(std::string_view(std::strerror(errnoValue))); }

[[noreturn]] void Throw(std::wstring const& what, std::wstring const& path, std::wstring const& cause) {
  throw ManagedException(what + L" '" + path + L"': " + cause + L".");
}

constexpr wchar_t kNamesNothing[] = L"the path names no file on this system";

// The native path, or a ManagedException saying why there is none.
std::string NativeOrThrow(std::wstring const& what, std::wstring const& path) {
  std::optional<std::string> native = Korv::Platform::ToNativePath(path);
  if (!native) {
    Throw(what, path, kNamesNothing);
  }
  return std::move(*native);
}

// ENOENT and ENOTDIR both mean that nothing is there.
bool IsMissing(int errnoValue) noexcept { return errnoValue == ENOENT || errnoValue == ENOTDIR; }

// The status of what the path names, following a symbolic link; a link whose
// target is gone (or is a loop of links) reports itself, as the platform
// reports links. Gives 0 or the errno value.
int StatusOf(std::string const& native, struct stat& info) {
  if (stat(native.c_str(), &info) == 0) {
    return 0;
  }
  struct stat own {};
  if (lstat(native.c_str(), &own) != 0) {
    return errno;
  }
  if (!S_ISLNK(own.st_mode)) {
    return ENOENT;  // it went away between the two looks
  }
  info = own;
  return 0;
}

// A file is read-only when this process cannot write it, or when nobody may
// (no write permission bit at all), which also holds for root.
bool IsReadOnly(std::string const& native, struct stat const& info) {
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return true;
  }
  return faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT;
}

// A descriptor closed on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor const&) = delete;
  Descriptor& operator=(Descriptor const&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Copies what is left to read of `from` into the new file. 0 or the errno
// value.
int CopyContents(int from, Korv::Platform::AtomicFile& to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    if (const int error = to.Write(std::string_view(buffer, static_cast<std::size_t>(got))); error != 0) {
      return error;
    }
  }
}

}  // namespace

}  // namespace Util

namespace Util::File {

bool Exists(std::wstring const& path) {
  try {
    const std::optional<std::string> native = Korv::Platform::ToNativePath(path);
    if (!native) {
      return false;
    }
    struct stat info {};
    return StatusOf(*native, info) == 0 && !S_ISDIR(info.st_mode);
  } catch (...) {
    return false;  // a malformed drive setting, or no memory: the file cannot be seen
  }
}

void Copy(std::wstring const& source, std::wstring const& target, bool overwrite) {
  const std::wstring copying = L"Cannot copy '" + source + L"' to";
  const std::string nativeSource = NativeOrThrow(L"Cannot copy", source);
  const std::string nativeTarget = NativeOrThrow(copying, target);

  const Descriptor from(open(nativeSource.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (from.get() < 0) {
    const int error = errno;
    Throw(L"Cannot copy", source, IsMissing(error) ? L"the file does not exist" : Cause(error));
  }
  struct stat sourceInfo {};
  if (fstat(from.get(), &sourceInfo) != 0) {
    Throw(L"Cannot copy", source, Cause(errno));
  }
  if (!S_ISREG(sourceInfo.st_mode)) {
    Throw(L"Cannot copy", source, S_ISDIR(sourceInfo.st_mode) ? L"it is a folder" : L"it is not a regular file");
  }
  fcntl(from.get(), F_SETFL, fcntl(from.get(), F_GETFL) & ~O_NONBLOCK);

  struct stat targetInfo {};
  if (lstat(nativeTarget.c_str(), &targetInfo) == 0) {
    if (S_ISDIR(targetInfo.st_mode)) {
      Throw(copying, target, L"the target is a folder");
    }
    if (!overwrite) {
      Throw(copying, target, L"the target exists and may not be overwritten");
    }
    struct stat followed {};
    if (stat(nativeTarget.c_str(), &followed) == 0 && IsReadOnly(nativeTarget, followed)) {
      Throw(copying, target, L"the target is read-only");
    }
  } else if (!IsMissing(errno)) {
    Throw(copying, target, Cause(errno));
  }

  // Written beside the target and renamed over it: the target is either the
  // old file or the whole copy, never a part of it.
  Korv::Platform::AtomicFile to(nativeTarget);
  if (const int error = to.Create(0600); error != 0) {
    Throw(copying, target, IsMissing(error) ? L"its folder does not exist" : Cause(error));
  }
  if (const int error = CopyContents(from.get(), to); error != 0) {
    Throw(copying, target, Cause(error));
  }
  // The platform's copy keeps the attributes and the last write time, which
  // the comparison of local and repository copies relies on.
  const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
  if (fchmod(to.Descriptor(), sourceInfo.st_mode & 07777) != 0 || futimens(to.Descriptor(), times) != 0) {
    Throw(copying, target, Cause(errno));
  }
  // With `overwrite` false, a target that appeared meanwhile is not replaced
  // either.
  using Existing = Korv::Platform::AtomicFile::Existing;
  if (const int error = to.Commit(overwrite ? Existing::kReplace : Existing::kKeep); error != 0) {
    if (to.Replaced()) {
      Throw(copying, target, L"copied, but its folder cannot be synced: " + Cause(error));
    }
    Throw(copying, target, !overwrite && error == EEXIST ? L"the target exists and may not be overwritten" : Cause(error));
  }
}

void Delete(std::wstring const& path) {
  const std::string native = NativeOrThrow(L"Cannot delete", path);
  struct stat info {};
  if (lstat(native.c_str(), &info) != 0) {
    if (IsMissing(errno)) {
      return;
    }
    Throw(L"Cannot delete", path, Cause(errno));
  }
  if (S_ISDIR(info.st_mode)) {
    Throw(L"Cannot delete", path, L"it is a folder");
  }
  // As on the platform, a read-only file is refused; a link is removed itself.
  if (!S_ISLNK(info.st_mode) && IsReadOnly(native, info)) {
    Throw(L"Cannot delete", path, L"the file is read-only");
  }
  if (unlink(native.c_str()) != 0 && !IsMissing(errno)) {
    Throw(L"Cannot delete", path, Cause(errno));
  }
}

DWORD GetAttributes(std::wstring const& path) {
  const std::string native = NativeOrThrow(L"Cannot read the attributes of", path);
  struct stat own {};
  if (lstat(native.c_str(), &own) != 0) {
    const int error = errno;
    Throw(L"Cannot read the attributes of", path, IsMissing(error) ? L"the file does not exist" : Cause(error));
  }
  DWORD attributes = 0;
  struct stat info = own;
  if (S_ISLNK(own.st_mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (stat(native.c_str(), &info) != 0) {
      info = own;  // a dangling link: only what the link itself says
    }
  }
  if (S_ISDIR(info.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (!S_ISLNK(info.st_mode) && IsReadOnly(native, info)) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  std::string_view name(native);
  while (name.size() > 1 && name.back() == '/') {
    name.remove_suffix(1);
  }
  name.remove_prefix(name.find_last_of('/') + 1);
  if (!name.empty() && name[0] == '.') {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

}  // namespace Util::File

namespace Util {

FileInfo::FileInfo(std::wstring path) : path_(std::move(path)) {}

DateTime FileInfo::get_LastWriteTimeUtc() const {
  static const DateTime kNoFile(1601, 1, 1);
  const std::optional<std::string> native = Korv::Platform::ToNativePath(path_);
  if (!native) {
    return kNoFile;
  }
  struct stat info {};
  if (const int error = StatusOf(*native, info); error != 0) {
    if (IsMissing(error)) {
      return kNoFile;
    }
    Throw(L"Cannot read the last write time of", path_, Cause(error));
  }
  // Nanoseconds are cut to whole milliseconds, never rounded up into the
  // next second.
  const std::int64_t milliseconds =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec) / 1'000'000;
  try {
    return DateTime::FromUnixMilliseconds(milliseconds);
  } catch (ManagedException const& e) {
    Throw(L"Cannot read the last write time of", path_, e.Message());
  }
}

}  // namespace Util
