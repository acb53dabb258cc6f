#include "host/platform/file_handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "host/platform/file_writes.h"
#include "host/platform/path_mapping.h"
#include "host/platform/url.h"

namespace {

struct FileObject {
  int fd;
};

// The live handles. A HANDLE is used only after it is found here, so a stale
// or foreign handle is refused, never dereferenced.
class HandleTable {
 public:
  HANDLE Add(int fd) {
    auto* object = new FileObject{fd};
    const std::lock_guard lock(mutex_);
    live_.insert(object);
    return object;
  }

  // The descriptor of a live handle, or -1.
  int Descriptor(HANDLE handle) const {
    const std::lock_guard lock(mutex_);
    const auto found = live_.find(static_cast<FileObject*>(handle));
    return found == live_.end() ? -1 : (*found)->fd;
  }

  // Removes the handle and gives its descriptor, or -1 when it is not live.
  int Remove(HANDLE handle) {
    FileObject* object = nullptr;
    {
      const std::lock_guard lock(mutex_);
      const auto found = live_.find(static_cast<FileObject*>(handle));
      if (found == live_.end()) {
        return -1;
      }
      object = *found;
      live_.erase(found);
    }
    const int fd = object->fd;
    delete object;
    return fd;
  }

  std::size_t Count() const {
    const std::lock_guard lock(mutex_);
    return live_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<FileObject*> live_;
};

HandleTable& Handles() {
  static HandleTable* const table = new HandleTable;  // lives as long as the process, for late closers
  return *table;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// A read or write that the live handle was not opened for: the descriptor
// says EBADF, the platform says access denied.
DWORD TransferError(int errnoValue) {
  return errnoValue == EBADF ? ERROR_ACCESS_DENIED : Korv::Platform::ErrorFromErrno(errnoValue);
}

int DescriptorOrFail(HANDLE handle) {
  const int fd = Handles().Descriptor(handle);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  return fd;
}

// ENOENT means the file is missing, or its folder is: the platform tells the
// two apart.
DWORD MissingFileError(std::string const& nativePath) {
  const std::size_t slash = nativePath.find_last_of('/', nativePath.size() > 1 ? nativePath.size() - 2 : 0);
  const std::string folder = slash == 0 ? "/" : nativePath.substr(0, slash);
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Advice to read ahead changes nothing for a file that the first read-ahead
// (128 KiB by default) covers.
constexpr off_t kReadAhead = 128 * 1024;

// CreateFileW once the host path is mapped: `before` is what stat said of
// `native` when `statusRead`. `opened`, when given, gets the status of the
// file opened.
HANDLE OpenNative(std::string const& native, DWORD access, DWORD disposition, DWORD flagsAndAttributes,
                  struct stat before, bool statusRead, struct stat* opened = nullptr) {
  int flags = O_CLOEXEC | O_NONBLOCK;  // non-blocking: opening a pipe must not hang; cleared below
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
    flags |= O_RDWR;
  } else if (access & GENERIC_WRITE) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!(access & GENERIC_WRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }

  // Whether it was there before, for ERROR_ALREADY_EXISTS; and a folder or a
  // pipe is refused before O_TRUNC or O_CREAT could act on anything. An open
  // that neither creates, truncates nor writes changes nothing, so its file
  // is examined through the handle alone (below), or after a failed open.
  const bool changesNothing = (flags & (O_CREAT | O_TRUNC)) == 0 && !(access & GENERIC_WRITE);
  const bool existed = statusRead || (!changesNothing && stat(native.c_str(), &before) == 0);
  if (existed && !S_ISREG(before.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // Opens for writing go through the host's file writes, as every write does.
  int fd = -1;
  int error = 0;
  if (access & GENERIC_WRITE) {
    error = Korv::Platform::FileWrites::Open(native, flags, mode, fd);
  } else if ((fd = open(native.c_str(), flags, mode)) < 0) {
    error = errno;
  }
  if (fd < 0) {
    if (changesNothing && error != ENOENT && stat(native.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);  // a socket, say, that cannot be opened at all
    } else {
      SetLastError(error == ENOENT ? MissingFileError(native) : Korv::Platform::ErrorFromErrno(error));
    }
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The descriptor was opened with `flags`, so these are its status flags.
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if ((flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) && info.st_size > kReadAhead) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  if (opened != nullptr) {
    *opened = info;
  }
  if (existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) {
    SetLastError(ERROR_ALREADY_EXISTS);
  } else {
    SetLastError(ERROR_SUCCESS);
  }
  return Handles().Add(fd);
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD /*shareMode*/, void* securityAttributes, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
  if (fileName == nullptr || securityAttributes != nullptr || (templateFile != nullptr && templateFile != INVALID_HANDLE_VALUE) ||
      (access & ~(GENERIC_READ | GENERIC_WRITE)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring hostPath(fileName);
  if (Korv::Platform::IsUrl(hostPath)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // The look-up's own status of the file, when it read one, stands for
  // the look before opening.
  struct stat before {};
  bool statusRead = false;
  const std::optional<std::string> native = Korv::Platform::ToNativePath(hostPath, before, statusRead);
  if (!native) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return OpenNative(*native, access, disposition, flagsAndAttributes, before, statusRead);
}

namespace Korv::Platform {

HANDLE OpenExistingForReading(std::string const& nativePath, DWORD flagsAndAttributes, struct stat* opened) {
  // Read-only and creating nothing: the open itself examines the file (a
  // folder or a pipe is refused through its handle), so no look comes first.
  return OpenNative(nativePath, GENERIC_READ, OPEN_EXISTING, flagsAndAttributes, {}, false, opened);
}

}  // namespace Korv::Platform

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD bytesRead, void* overlapped) {
  if (bytesRead != nullptr) {
    *bytesRead = 0;
  }
  const int fd = DescriptorOrFail(file);
  if (fd < 0) {
    return FALSE;
  }
  if (overlapped != nullptr || (buffer == nullptr && toRead != 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  DWORD done = 0;
  while (done < toRead) {
    const ssize_t got = read(fd, static_cast<char*>(buffer) + done, toRead - done);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Fail(TransferError(errno));
    }
    if (got == 0) {
      break;
    }
    done += static_cast<DWORD>(got);
    if (bytesRead != nullptr) {
      *bytesRead = done;
    }
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD bytesWritten, void* overlapped) {
  if (bytesWritten != nullptr) {
    *bytesWritten = 0;
  }
  const int fd = DescriptorOrFail(file);
  if (fd < 0) {
    return FALSE;
  }
  if (overlapped != nullptr || (buffer == nullptr && toWrite != 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (const int error = Korv::Platform::FileWrites::WriteAll(fd, std::string_view(static_cast<const char*>(buffer), toWrite));
      error != 0) {
    return Fail(TransferError(error));
  }
  if (bytesWritten != nullptr) {
    *bytesWritten = toWrite;
  }
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LONGLONG* size) {
  const int fd = DescriptorOrFail(file);
  if (fd < 0) {
    return FALSE;
  }
  if (size == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    return Fail(Korv::Platform::ErrorFromErrno(errno));
  }
  *size = static_cast<LONGLONG>(info.st_size);
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LONGLONG distance, LONGLONG* newPosition, DWORD moveMethod) {
  const int fd = DescriptorOrFail(file);
  if (fd < 0) {
    return FALSE;
  }
  int whence = SEEK_SET;
  switch (moveMethod) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  const off_t position = lseek(fd, static_cast<off_t>(distance), whence);
  if (position < 0) {
    return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : Korv::Platform::ErrorFromErrno(errno));
  }
  if (newPosition != nullptr) {
    *newPosition = static_cast<LONGLONG>(position);
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  const int fd = Handles().Remove(object);
  if (fd < 0) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  // The descriptor is gone even when close reports an error (Linux), so the
  // handle is closed either way.
  close(fd);
  return TRUE;
}

namespace Korv::Platform {

UniqueFileHandle& UniqueFileHandle::operator=(UniqueFileHandle&& other) noexcept {
  if (this != &other) {
    UniqueFileHandle old(release());
    handle_ = other.release();
  }
  return *this;
}

UniqueFileHandle::~UniqueFileHandle() {
  if (valid()) {
    CloseHandle(handle_);
  }
}

HANDLE UniqueFileHandle::release() noexcept {
  const HANDLE handle = handle_;
  handle_ = INVALID_HANDLE_VALUE;
  return handle;
}

std::size_t OpenFileHandleCount() noexcept { return Handles().Count(); }

}  // namespace Korv::Platform
