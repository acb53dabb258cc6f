#pragma once

// Paths between the user and the host. The user gives native paths (as a
// shell completes them); inside the host every path is a host path (a
// Windows path on the drive table, Z: = / by default). korv turns paths
// given on its command line into host paths, and the host paths in its
// output back into native ones, unless --host-paths asks to see them as the
// module sees them.

#include <string>
#include <string_view>

namespace Korv::Cli {

// The host path of a native path given by the user: relative paths are taken
// against the current folder. Throws Failure (exit 1) naming the path when
// no drive of the drive table covers it.
std::wstring HostPathOf(std::string const& nativePath);

class PathDisplay {
 public:
  // `hostPaths`: show host paths as they stand. Otherwise a host path is
  // shown as the native path it names; with `relative`, relative to the
  // current folder ("../x.dwg" for one beside it) unless the two share no
  // folder but the root.
  PathDisplay(bool hostPaths, bool relative);

  // UTF-8 text for a host path. A host path that names no native file (a
  // URL, a drive that is not mapped) is shown as it stands; "" stays "".
  std::string Show(std::wstring_view hostPath) const;
  // The same for a host path whose native path the host found already
  // (`native`; when empty, it is converted here).
  std::string Show(std::wstring_view hostPath, std::string const& native) const;

  bool hostPaths() const noexcept { return hostPaths_; }

 private:
  bool hostPaths_;
  bool relative_;
  std::string currentFolder_;  // native, with a trailing '/'
};

}  // namespace Korv::Cli
