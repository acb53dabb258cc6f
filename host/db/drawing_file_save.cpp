// Saving a drawing: the document FormatDrawing makes, written atomically
// (a temporary file beside the target, synced, then renamed over it).

#include "host/db/drawing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "host/platform/path_mapping.h"
#include "host/util/strings.h"

namespace Korv::Db {
namespace {

std::wstring Wide(std::string const& utf8) { return Util::MakeWideString(std::string_view(utf8)); }

}  // namespace

ErrorStatus WriteDrawingFile(KrDbDatabase const& database, std::wstring const& fileName, std::wstring& error) {
  std::optional<std::string> const native = Korv::Platform::ToNativePath(fileName);
  if (!native || native->empty() || native->back() == '/') {
    error = fileName + L": names no file";
    return eDrawingFileWriteFailed;
  }
  std::string text;
  try {
    text = FormatDrawing(database);
  } catch (std::exception const& e) {
    error = fileName + L": " + Wide(e.what());
    return eDrawingFileWriteFailed;
  }
  // Beside the target, so that the rename stays on one file system.
  static std::atomic<unsigned> counter{0};
  std::string const temporary =
      *native + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  // A new file gets the usual permissions under the process's umask.
  int const fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = fileName + L": " + Wide(std::strerror(errno));
    return eDrawingFileWriteFailed;
  }
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    error = fileName + L": " + Wide(std::strerror(code));
    return eDrawingFileWriteFailed;
  };
  // A drawing saved over keeps the permissions it had.
  if (struct stat existing {}; ::stat(native->c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return fail(errno);
  }
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t const n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int const code = errno;
    ::unlink(temporary.c_str());
    error = fileName + L": " + Wide(std::strerror(code));
    return eDrawingFileWriteFailed;
  }
  if (::rename(temporary.c_str(), native->c_str()) != 0) {
    int const code = errno;
    ::unlink(temporary.c_str());
    error = fileName + L": " + Wide(std::strerror(code));
    return eDrawingFileWriteFailed;
  }
  return eOk;
}

}  // namespace Korv::Db
