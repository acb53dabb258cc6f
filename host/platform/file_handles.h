#pragma once

// File handles, as the platform's file calls give them, over POSIX file
// descriptors. A HANDLE from CreateFileW points at an object of this layer;
// every call checks that it is a live handle of ours before using it, so a
// closed or made-up handle fails with ERROR_INVALID_HANDLE instead of touching
// memory. Every call sets the thread's last error (host/platform/last_error.h)
// when it fails. The calls are exported plain C functions, so that any
// library in the process (a fixture's "GetChecksum", say) can read a handle
// that another one opened.
//
// What POSIX has no counterpart for is not emulated: sharing modes are
// accepted and ignored (another opener is never refused), and overlapped
// (asynchronous) reads and writes are refused with ERROR_INVALID_PARAMETER.

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "host/export.h"
#include "host/platform/last_error.h"
#include "host/platform/win_types.h"

// SetFilePointerEx
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

extern "C" {

// Opens or creates the file that a host path names
// (Korv::Platform::ToNativePath). `access`: GENERIC_READ and/or GENERIC_WRITE
// (0 opens for nothing but the size). `disposition`: CREATE_NEW (fails with
// ERROR_FILE_EXISTS if it exists), CREATE_ALWAYS (truncates; sets
// ERROR_ALREADY_EXISTS when it existed), OPEN_EXISTING, OPEN_ALWAYS (sets
// ERROR_ALREADY_EXISTS when it existed), TRUNCATE_EXISTING (needs
// GENERIC_WRITE). `flagsAndAttributes`: FILE_ATTRIBUTE_READONLY makes a file
// it creates read-only; FILE_FLAG_SEQUENTIAL_SCAN advises the system (of a
// file larger than what it reads ahead anyway); the
// rest is accepted and ignored. `securityAttributes` and `templateFile` must
// be null. Symbolic links are followed.
//
// Returns INVALID_HANDLE_VALUE on failure: ERROR_FILE_NOT_FOUND (no such
// file), ERROR_PATH_NOT_FOUND (its folder is missing, the path names nothing
// here, e.g. an unmapped drive), ERROR_INVALID_NAME (a URL), ERROR_ACCESS_DENIED
// (no permission, a folder, or anything else that is not a regular file:
// a pipe, a socket, a device), ERROR_INVALID_PARAMETER (a bad mode).
KORV_HOST_API HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, void* securityAttributes,
                                 DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Reads up to `toRead` bytes at the file position, advancing it. Reads as
// much as the file has (fewer only at its end; 0 at the end is success).
// `bytesRead` may be null; `overlapped` must be null.
KORV_HOST_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD bytesRead, void* overlapped);

// Writes all `toWrite` bytes at the file position, advancing it.
KORV_HOST_API BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD bytesWritten, void* overlapped);

// The file's size in bytes.
KORV_HOST_API BOOL GetFileSizeEx(HANDLE file, LONGLONG* size);

// Moves the file position by `distance` from FILE_BEGIN, FILE_CURRENT or
// FILE_END; a position before the start fails with ERROR_NEGATIVE_SEEK.
// `newPosition` may be null.
KORV_HOST_API BOOL SetFilePointerEx(HANDLE file, LONGLONG distance, LONGLONG* newPosition, DWORD moveMethod);

// Closes the handle; afterwards the handle is invalid everywhere.
KORV_HOST_API BOOL CloseHandle(HANDLE object);

}  // extern "C"

namespace Korv::Platform {

// Closes a handle of CreateFileW when it goes out of scope. Not copyable.
class KORV_HOST_API UniqueFileHandle {
 public:
  UniqueFileHandle() noexcept = default;
  explicit UniqueFileHandle(HANDLE handle) noexcept : handle_(handle) {}
  UniqueFileHandle(UniqueFileHandle&& other) noexcept : handle_(other.release()) {}
  UniqueFileHandle& operator=(UniqueFileHandle&& other) noexcept;
  UniqueFileHandle(UniqueFileHandle const&) = delete;
  UniqueFileHandle& operator=(UniqueFileHandle const&) = delete;
  ~UniqueFileHandle();

  HANDLE get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() noexcept;

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// CreateFileW(GENERIC_READ, OPEN_EXISTING) of a file whose host path the
// caller has mapped already (ToNativePath, or NativePathAsWritten when it
// tries the file first): the same open, checks and errors, without looking
// the path up again. `opened`, when given, gets what fstat says of the file
// opened.
KORV_HOST_API HANDLE OpenExistingForReading(std::string const& nativePath, DWORD flagsAndAttributes,
                                            struct stat* opened = nullptr);

// The number of handles of CreateFileW open in the process (for tests that
// check nothing was left open).
KORV_HOST_API std::size_t OpenFileHandleCount() noexcept;

}  // namespace Korv::Platform
