#pragma once

// The lock a host holds on the file of every drawing it has open, so that
// two hosts (two processes, or two documents of one) never both save the
// same drawing: an open-file-description write lock over the whole file
// (fcntl F_OFD_SETLK), taken when the drawing is opened and given back when
// the document goes. Another host that opens the drawing meanwhile finds it
// held and opens it read-only.
//
// The lock lives on the file the drawing was read from. Saving writes a new
// file and renames it over the old one, so after a save the document takes
// the lock again on the new file. A file that a host keeps locked as a
// loaded reference (KrEdXrefFileLock, host/xref/xref_operations.h) counts
// as held elsewhere too: hosts that honour that lock do not write the file.
// The locks are advisory: programs that do not ask for them are not
// stopped. Not copyable. Main thread only.

#include <string>

#include "host/export.h"

namespace Korv::App {

class KORV_HOST_API DrawingFileLock {
 public:
  enum class Outcome {
    kHeld,          // this lock holds the file now
    kHeldElsewhere, // another host (or another document) holds it, or
                    // keeps it locked as a loaded reference
    kNotLockable,   // the file cannot be opened for writing (read-only,
                    // missing, on a read-only file system): nothing held
  };

  DrawingFileLock() = default;
  DrawingFileLock(DrawingFileLock const&) = delete;
  DrawingFileLock& operator=(DrawingFileLock const&) = delete;
  ~DrawingFileLock();

  // Takes the lock on the native file, giving back any held before.
  Outcome Take(std::string const& nativePath);
  // Gives the lock back; nothing when none is held.
  void Release() noexcept;
  bool Held() const noexcept { return fd_ >= 0; }
  std::string const& path() const noexcept { return path_; }

  // Whether some lock (another host's, or another document's in this
  // process, this one's included) holds the native file now. A file that
  // cannot be opened is not held.
  static bool HeldByAnyone(std::string const& nativePath);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace Korv::App
