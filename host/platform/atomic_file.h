#pragma once

// Replacing a file whole, so that whoever reads it (or a power cut) finds
// either the old file or the new one, complete, never a part: the bytes go
// to a temporary file beside the target, which is synced, closed, renamed
// over the target, and then the folder is synced, so that the rename itself
// is on the disk. Every step goes through host/platform/file_writes.h.
//
// The temporary file is named "<target>.tmp-<pid>-<n>" (the writing
// process's id and a number of its own). A writer that fails removes it; one
// that is killed leaves it, and the next AtomicFile for the same target
// removes every such file whose process is gone. Readers ignore these files:
// no reader looks for a name of this form.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "host/export.h"

namespace Korv::Platform {

class KORV_HOST_API AtomicFile {
 public:
  // What Commit does when the target exists by then.
  enum class Existing { kReplace, kKeep };

  // `target` is a native path; a symbolic link there is replaced itself (a
  // caller that saves through links resolves them first).
  explicit AtomicFile(std::string target);
  AtomicFile(AtomicFile const&) = delete;
  AtomicFile& operator=(AtomicFile const&) = delete;
  // An uncommitted temporary file is closed and removed.
  ~AtomicFile();

  // Makes the temporary file, with `mode` (under the process's umask), after
  // removing the temporaries of earlier writers of the target that were
  // killed. 0 or the errno value (ENOENT: the folder does not exist).
  int Create(mode_t mode = 0666);
  // The temporary file's descriptor, for its owner, permissions and times.
  int Descriptor() const noexcept { return fd_; }
  // Appends to the temporary file. 0 or the errno value.
  int Write(std::string_view bytes);
  // Syncs and closes the temporary file, renames it to the target and syncs
  // the folder. 0 or the errno value; with kKeep, EEXIST when a target is
  // there. On a failure before the rename the temporary file is removed and
  // the target is as it was; a failure of the folder's sync comes after it
  // (Replaced() tells): the target is the new file, which a power cut may
  // still take back.
  int Commit(Existing existing = Existing::kReplace);
  bool Replaced() const noexcept { return replaced_; }

  std::string const& Target() const noexcept { return target_; }
  std::string const& Temporary() const noexcept { return temporary_; }

 private:
  void Discard() noexcept;

  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool replaced_ = false;
};

// Writes `bytes` as the whole of `target` (AtomicFile, kReplace). 0 or the
// errno value.
KORV_HOST_API int ReplaceFileWhole(std::string const& target, std::string_view bytes, mode_t mode = 0666);

// The folder part of a native path ("." for a bare name, "/" for the root's
// files).
KORV_HOST_API std::string FolderOfNativePath(std::string const& native);

// Whether `name` (a file name, no folder) is one of AtomicFile's temporary
// files for a target named `targetName`.
KORV_HOST_API bool IsTemporaryFileOf(std::string_view name, std::string_view targetName) noexcept;

}  // namespace Korv::Platform
