#include "apps/korv/path_display.h"

#include <filesystem>
#include <system_error>

#include "apps/korv/failure.h"
#include "host/platform/path_mapping.h"
#include "host/util/strings.h"

namespace Korv::Cli {

std::wstring HostPathOf(std::string const& nativePath) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(nativePath, error);
  if (error) throw Failure(nativePath + ": " + error.message());
  absolute = absolute.lexically_normal();
  std::optional<std::wstring> host = Korv::Platform::ToHostPath(absolute.string());
  if (!host) throw Failure(nativePath + ": no drive of the drive table covers this folder (see --drive)");
  return *host;
}

namespace {

// The length of the folder two paths start with (up to and with its '/').
std::size_t CommonFolderLength(std::string const& a, std::string const& b) {
  std::size_t common = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '/') common = i + 1;
  }
  return common;
}

}  // namespace

PathDisplay::PathDisplay(bool hostPaths, bool relative) : hostPaths_(hostPaths), relative_(relative) {
  std::error_code error;
  std::filesystem::path const current = std::filesystem::current_path(error);
  if (!error) {
    currentFolder_ = current.lexically_normal().string();
    if (currentFolder_.empty() || currentFolder_.back() != '/') currentFolder_ += '/';
  }
}

std::string PathDisplay::Show(std::wstring_view hostPath) const { return Show(hostPath, std::string()); }

std::string PathDisplay::Show(std::wstring_view hostPath, std::string const& known) const {
  if (hostPath.empty() || hostPaths_) return Util::MakeNarrowString(hostPath);
  // The native path known is used where it stands; one is converted only
  // when none is known.
  std::optional<std::string> converted;
  if (known.empty()) {
    converted = Korv::Platform::ToNativePath(hostPath);
    if (!converted) return Util::MakeNarrowString(hostPath);
  }
  std::string const& native = known.empty() ? *converted : known;
  if (!relative_ || currentFolder_.empty()) return native;
  if (native.size() > currentFolder_.size() && native.compare(0, currentFolder_.size(), currentFolder_) == 0) {
    return native.substr(currentFolder_.size());
  }
  // Beside or above the current folder: "../" steps, as a shell would
  // write it, so that one tree does not mix relative and absolute paths;
  // a path that shares nothing with the current folder but the root stays
  // absolute.
  std::size_t const common = CommonFolderLength(native, currentFolder_);
  if (common <= 1) return native;
  std::filesystem::path const relative =
      std::filesystem::path(native).lexically_relative(std::filesystem::path(currentFolder_));
  return relative.empty() ? native : relative.string();
}

}  // namespace Korv::Cli
