/*
 * Tries the first of the reference search's places with a single open, and hands back an owner of
 * the descriptor, or nothing when the full search must decide.
 */
#include "host/xref/first_search_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "host/platform/folder_handle_cache.h"
#include "host/platform/path_mapping.h"
#include "host/xref/reference_set.h"

namespace Korv::Xref {

OpenReferenceFile::OpenReferenceFile(std::wstring path, std::string native, int fd, struct stat const& status) noexcept
    : path_(std::move(path)), native_(std::move(native)), fd_(fd), status_(status) {}

// The moved-from object is left with -1, which its destructor skips, so one descriptor is closed
// once.
OpenReferenceFile::OpenReferenceFile(OpenReferenceFile&& other) noexcept
    : path_(std::move(other.path_)), native_(std::move(other.native_)), fd_(std::exchange(other.fd_, -1)),
      status_(other.status_) {}

int OpenReferenceFile::Release() noexcept { return std::exchange(fd_, -1); }

OpenReferenceFile::~OpenReferenceFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<OpenReferenceFile> OpenAtFirstSearchPlace(std::wstring const& savedPath,
                                                        std::wstring const& parentFolder) {
  // The places are none where the search finds nothing without looking (a
  // URL, a path with characters no file name has).
  std::vector<std::wstring> places = ReferenceSearchPlaces(savedPath, parentFolder);
  if (places.empty()) return std::nullopt;
  std::optional<std::string> native = Korv::Platform::NativePathAsWritten(places.front());
  if (!native) return std::nullopt;
  int const fd = Korv::Platform::OpenNative(*native, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  // A folder also opens read-only, so the type has to be checked. Asking the descriptor rather
  // than the path ties the status to the file actually opened.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // The result owns the descriptor from here; the returns above must close it themselves.
  return OpenReferenceFile(std::move(places.front()), std::move(*native), fd, status);
}

}  // namespace Korv::Xref
