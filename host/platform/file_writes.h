#pragma once

// The host's file writes, one call at a time: every file the host writes
// (a drawing, a copied file, a spreadsheet written back, a file handle's
// writes) is opened, written, synced, renamed and removed through these
// calls and nothing else, so that a test can make any one of them fail the
// way a full disk, an I/O error or a lost network share makes it fail
// (FileWriteFaults below) and see what the writer leaves behind.
//
// Each call is its POSIX namesake on a native path, with the errno value
// returned (0 on success) instead of set, and EINTR retried where POSIX
// lets it be.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/export.h"

namespace Korv::Platform::FileWrites {

// What a call does; FileWriteFaults records them in this order of calls.
enum class Call : std::uint8_t { kOpen, kWrite, kSync, kClose, kRename, kUnlink, kSyncFolder };
KORV_HOST_API const char* NameOf(Call call) noexcept;

// open(2) with `flags` (O_WRONLY or O_RDWR, and O_CREAT, O_EXCL, O_TRUNC as
// wanted; O_CLOEXEC is always added); the descriptor goes to `fd`, -1 on
// failure.
KORV_HOST_API int Open(std::string const& native, int flags, mode_t mode, int& fd) noexcept;
// Writes all of `bytes`, in as many write(2) calls as the system takes.
KORV_HOST_API int WriteAll(int fd, std::string_view bytes) noexcept;
// fsync(2): the file's data is on the disk.
KORV_HOST_API int Sync(int fd) noexcept;
// close(2); the descriptor is closed whatever the answer (an error of a
// deferred write shows here).
KORV_HOST_API int Close(int fd) noexcept;
// rename(2) over whatever `to` names; with `replace` false, a `to` that
// exists fails with EEXIST (and is never replaced, however close the race).
KORV_HOST_API int Rename(std::string const& from, std::string const& to, bool replace = true) noexcept;
// unlink(2).
KORV_HOST_API int Unlink(std::string const& native) noexcept;
// Syncs the folder's entries, so that a file renamed or made in it is on
// the disk. A file system that cannot sync a folder (EINVAL) counts as
// synced: its files were synced themselves.
KORV_HOST_API int SyncFolder(std::string const& folder) noexcept;

// For writes a library makes by its own means (the key store's SQLite):
// counts a call of that kind as one of the above, and gives the error it is
// to fail with (0: go ahead and make it).
KORV_HOST_API int Injected(Call call) noexcept;

// Test support: while one lives, the calls above are counted (and
// recorded), and the `failAt`th of them from its construction on (1 for the
// first; 0 for none) fails with `error` without doing anything. Only one at
// a time; calls of every thread count.
class KORV_HOST_API FileWriteFaults {
 public:
  explicit FileWriteFaults(std::uint64_t failAt = 0, int error = EIO);
  FileWriteFaults(FileWriteFaults const&) = delete;
  FileWriteFaults& operator=(FileWriteFaults const&) = delete;
  ~FileWriteFaults();

  // The calls made so far, the failed one among them.
  std::vector<Call> Calls() const;
};

}  // namespace Korv::Platform::FileWrites
