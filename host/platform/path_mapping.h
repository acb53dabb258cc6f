#pragma once

// Host paths on the native file system.
//
// Inside the host every path is a Windows path, because that is what drawings
// store. The drive table says where each drive (and, optionally, each network
// share) lives on the native file system; by default Z: is the native root.
// Looking a host path up is case-insensitive, as on the platform: an exact
// native match wins, otherwise each folder is searched for a name equal under
// Util::ToUpperInvariant.

#include <sys/stat.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/export.h"

namespace Korv::Platform {

// The longest path the platform opens (its long-path limit, in characters).
inline constexpr std::size_t kMaxPathLength = 32767;

class KORV_HOST_API DriveTable {
 public:
  // Z: = "/".
  DriveTable();

  // Maps a drive ("X:", any case) or a share ("\\server\share") to a native
  // folder, replacing an earlier mapping of the same root. Throws
  // std::invalid_argument for a root that is neither, or a native folder
  // that is not absolute.
  void Map(std::wstring_view hostRoot, std::string nativeFolder);
  // Removes the root's mapping, if any.
  void Unmap(std::wstring_view hostRoot);
  // Back to Z: = "/" only.
  void Reset();

  // Reads "X:=/folder;Y:=/other;\\server\share=/srv" (the form of the
  // KORV_DRIVES setting); entries are added to what is there, empty entries
  // are skipped. Throws std::invalid_argument naming the entry at fault, and
  // then adds none of them.
  void MapFromSetting(std::string_view setting);

  // The native folder of a root, as mapped (without a trailing '/').
  std::optional<std::string> NativeFolderOf(std::wstring_view hostRoot) const;
  // Mapped roots in their upper-case form, with their native folders.
  std::map<std::wstring, std::string> const& Entries() const noexcept { return entries_; }

 private:
  std::map<std::wstring, std::string> entries_;
};

// The process's drive table. On first use it holds Z: = "/" and whatever the
// KORV_DRIVES environment variable adds. A malformed KORV_DRIVES throws
// std::invalid_argument from every call until it is fixed, so the host's
// start-up reports it instead of running with drives missing.
KORV_HOST_API DriveTable& Drives();

// The host's current folder, against which relative and drive-relative host
// paths are taken: the native current folder, as a host path (ToHostPath);
// empty when no mapping covers it.
KORV_HOST_API std::wstring CurrentHostFolder();

// The native path that a host path names, or nothing when it names none: an
// empty path, a URL, a device path ("\\.\..."), a path with a NUL inside it,
// a drive or share that is not mapped, or a relative path while the current
// folder is under no mapping. Both separators are accepted; the long-path
// prefixes ("\\?\C:\a", "\\?\UNC\server\share\a") are dropped, since
// no length limit applies here. A relative path is taken against
// CurrentHostFolder(); a drive-relative one ("C:a") against it when it is on
// that drive, else against the drive's root; a root-relative one ("\a")
// against the root of the current folder. "." and ".." components are
// resolved lexically, and ".." at the root stays there.
//
// Each component is looked up: the name as written first; when that does not
// exist, the folder is read for a name equal under Util::ToUpperInvariant, and
// when several are (say "a.txt" and "A.TXT" asked for as "A.Txt"), the
// smallest in byte order wins, so the answer never depends on directory
// order. A component that does not exist is kept as written, as is all that
// follows it, so the result may name a file yet to be made. A host path ending
// in a separator keeps a trailing '/', so that it never names a file.
KORV_HOST_API std::optional<std::string> ToNativePath(std::wstring_view hostPath);
// The same; when the path exists as written, `status` gets what stat()
// says of it and `statusRead` is set, so that a caller about to stat the
// answer need not (else `statusRead` is false).
KORV_HOST_API std::optional<std::string> ToNativePath(std::wstring_view hostPath, struct stat& status, bool& statusRead);
// The same, giving also what lstat() says of it in `own` (when
// `statusRead`), for a caller that tells a link from what it leads to.
KORV_HOST_API std::optional<std::string> ToNativePath(std::wstring_view hostPath, struct stat& own, struct stat& status,
                                                      bool& statusRead);
// What ToNativePath saw of its answer on the way.
struct NativePathStatus {
  struct stat own {};     // what lstat() says of it (when `read`)
  struct stat status {};  // what stat() says of it (when `read`)
  bool read = false;
  // Nothing was there a moment ago: a status call on the answer (or on a
  // folder on its way) failed, so a caller need not ask again to learn that
  // it is missing.
  bool missing = false;
};
KORV_HOST_API std::optional<std::string> ToNativePath(std::wstring_view hostPath, NativePathStatus& seen);

// The native path that a host path names when the path exists as written
// (ToNativePath's answer then), without looking at the disk: for a caller
// that tries the file first and, when that fails, asks ToNativePath.
// Nothing where ToNativePath gives nothing without looking.
KORV_HOST_API std::optional<std::string> NativePathAsWritten(std::wstring_view hostPath);

// The host path of an absolute native path: the mapping whose native folder
// is the longest prefix of it (whole components; on a tie the first root in
// the table's order: drives, then shares), with backslashes, "." and ".."
// resolved lexically and no trailing separator ("/" -> "Z:\"). Nothing when
// no mapping covers the path, the path is not absolute or holds a NUL.
// Native names that are not UTF-8 come back with U+FFFD in them.
KORV_HOST_API std::optional<std::wstring> ToHostPath(std::string_view nativePath);

// The absolute form of a host path, as the platform's full-path query gives
// it, without touching the disk: taken against the current folder as
// ToNativePath takes it, "." and ".." resolved, backslashes, the drive letter
// in upper case, the rest as written; a trailing separator is kept. Nothing
// for what ToNativePath refuses before looking at the drive table (URLs,
// device paths, NUL inside, a relative path without a current folder); the
// root need not be mapped.
KORV_HOST_API std::optional<std::wstring> FullHostPath(std::wstring_view hostPath);

}  // namespace Korv::Platform
