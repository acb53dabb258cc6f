#pragma once

// The calling thread's last error, as the platform's calls leave it, and the
// codes this layer sets. A call that fails sets it; a call that succeeds
// leaves it as it was unless its own contract says otherwise (CreateFileW
// sets ERROR_ALREADY_EXISTS when it opens a file it was allowed to create).

#include "host/export.h"
#include "host/platform/win_types.h"

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

extern "C" {
KORV_HOST_API DWORD GetLastError();
KORV_HOST_API void SetLastError(DWORD code);
}

namespace Korv::Platform {

// The platform code closest to a POSIX errno value (ERROR_GEN_FAILURE for
// one without a counterpart). ENOENT gives ERROR_FILE_NOT_FOUND; callers that
// know the folder is missing too say ERROR_PATH_NOT_FOUND themselves.
KORV_HOST_API DWORD ErrorFromErrno(int errnoValue) noexcept;

}  // namespace Korv::Platform
