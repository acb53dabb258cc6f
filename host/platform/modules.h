#pragma once

// The platform's module calls, on the shared objects loaded in the process.
// A module handle is the dynamic linker's own record of a loaded object; it
// carries no reference count (as on the platform, asking for a handle never
// keeps a module loaded), so it is good while the module stays loaded, and a
// handle of a module since unloaded is refused, not followed.

#include <string>
#include <vector>

#include "host/export.h"
#include "host/platform/last_error.h"
#include "host/platform/win_types.h"

extern "C" {

// The handle of a module ALREADY loaded in the process; never loads one.
// `moduleName` is a file name ("KrDgnIO.zdx"), compared with the file-name
// part of each loaded object's path ignoring case (Util::ToUpperInvariant);
// when several match, the first in load order. A name without an extension
// gets this platform's library extension ".so" appended ("libkorvhost" is
// "libkorvhost.so"); a trailing '.' says the name has none ("name." is
// "name"). A name with a folder in it is a host path, which must name the
// loaded file itself (links resolved). Null gives the main program. Not found:
// null, with ERROR_MOD_NOT_FOUND.
KORV_HOST_API HMODULE GetModuleHandleW(LPCWSTR moduleName);

// The address of an exported function or object of a loaded module, or null
// with ERROR_PROC_NOT_FOUND. A handle that is not a loaded module's (or null)
// gives null with ERROR_INVALID_HANDLE. Ordinals are not supported.
KORV_HOST_API FARPROC GetProcAddress(HMODULE module, const char* procName);

// Looks for a file and gives its full host path (Korv::Platform::FullHostPath).
// `path`: the host folders to search, separated by ';', in order; null for
// the default search path (DefaultSearchPath below). `extension` (".dll"),
// when not null, is appended to a `fileName` that has none. A `fileName` that
// holds a folder or a root is looked for as it stands, `path` unused. Only
// files count, not folders.
// Returns the length of the path copied into `buffer` (without the NUL), and
// points `filePart` (when not null) at its file name; when `bufferLength`
// characters cannot hold it and its NUL, the length needed with the NUL, the
// buffer untouched; 0 when nothing is found (ERROR_FILE_NOT_FOUND) or the
// arguments are bad (ERROR_INVALID_PARAMETER).
KORV_HOST_API DWORD SearchPathW(LPCWSTR path, LPCWSTR fileName, LPCWSTR extension, DWORD bufferLength, LPWSTR buffer,
                                LPWSTR* filePart);

}  // extern "C"

namespace Korv::Platform {

// The folders SearchPathW searches when given no path, as host paths: the
// host's module folders, from the KORV_MODULE_PATH environment setting (native
// folders separated by ':', as POSIX search paths are written; those that no
// drive covers are left out), then the current folder, as the platform's
// default search does. Read at each call, so a change of the setting counts.
// The host's dynamic linker does not use this list: it never loads modules
// from the current folder.
KORV_HOST_API std::vector<std::wstring> DefaultSearchPath();

}  // namespace Korv::Platform
