// Saving a drawing: the document FormatDrawing makes, written atomically
// (a temporary file beside the target, synced, renamed over it, and the
// folder synced so that the rename itself survives a power cut).

#include "host/db/drawing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/path_mapping.h"
#include "host/platform/win_types.h"
#include "host/util/file.h"
#include "host/util/strings.h"

namespace Korv::Db {
namespace {

std::wstring Wide(std::string const& utf8) { return Util::MakeWideString(std::string_view(utf8)); }

std::string FolderOf(std::string const& native) {
  std::size_t const slash = native.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : native.substr(0, slash);
}

// The file a path leads to through symbolic links (the path itself when it
// is none): a save through a link replaces the file it names, not the link.
// The end of the chain need not exist yet. False with `code` for a loop.
bool FollowLinks(std::string path, std::string& target, int& code) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    ssize_t const n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      code = errno;
      return false;
    }
    std::string const next(buffer.data(), static_cast<std::size_t>(n));
    path = !next.empty() && next.front() == '/' ? next : FolderOf(path) + "/" + next;
  }
  code = ELOOP;
  return false;
}

// Temporary files are named "<file>.tmp-<pid>-<n>".
std::string TemporaryPrefix(std::string const& target) { return target + ".tmp-"; }

// Takes away temporary files of earlier saves of `target` whose process is
// gone (a save killed before its rename). Those of running processes (a
// save going on now) are left alone.
void RemoveStaleTemporaries(std::string const& target) {
  std::string const folder = FolderOf(target);
  std::string const prefix = TemporaryPrefix(target.substr(target.find_last_of('/') + 1));
  DIR* const listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  while (dirent const* const entry = ::readdir(listing)) {
    std::string_view const name(entry->d_name);
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view const rest = name.substr(prefix.size());
    std::size_t const dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) continue;
    if (rest.find_first_not_of("0123456789-") != std::string_view::npos || rest.find('-', dash + 1) != rest.npos) {
      continue;
    }
    std::string const digits(rest.substr(0, dash));
    if (digits.size() > 9) continue;
    pid_t const pid = static_cast<pid_t>(std::atol(digits.c_str()));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

// Syncs the folder's entries, so that a rename into it is on the disk.
int SyncFolder(std::string const& folder) {
  int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int const code = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems cannot sync a folder; the file itself is synced.
  return code == EINVAL ? 0 : code;
}

bool ReadOnly(std::wstring const& hostPath) {
  try {
    return (Util::File::GetAttributes(hostPath) & FILE_ATTRIBUTE_READONLY) != 0;
  } catch (...) {
    return false;  // nothing there yet
  }
}

}  // namespace

ErrorStatus WriteDrawingFile(KrDbDatabase const& database, std::wstring const& fileName, std::wstring& error) {
  std::optional<std::string> const native = Korv::Platform::ToNativePath(fileName);
  if (!native || native->empty() || native->back() == '/') {
    error = fileName + L": names no file";
    return eDrawingFileWriteFailed;
  }
  std::string target;
  if (int code = 0; !FollowLinks(*native, target, code)) {
    error = fileName + L": " + Wide(std::strerror(code));
    return eDrawingFileWriteFailed;
  }
  struct stat existing {};
  bool const exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = fileName + L": is a folder";
    return eDrawingFileWriteFailed;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    error = fileName + L": is not a regular file";
    return eDrawingFileWriteFailed;
  }
  // As the host's file attributes say: a file nobody may write, or this
  // process may not, is not replaced (renaming over it would be allowed).
  if (exists && ReadOnly(fileName)) {
    error = fileName + L": is read-only";
    return eDrawingFileWriteFailed;
  }
  std::string text;
  try {
    text = FormatDrawing(database);
  } catch (std::exception const& e) {
    error = fileName + L": " + Wide(e.what());
    return eDrawingFileWriteFailed;
  }
  RemoveStaleTemporaries(target);
  // Beside the target, so that the rename stays on one file system.
  static std::atomic<unsigned> counter{0};
  std::string const temporary =
      TemporaryPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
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
  if (exists) {
    // A drawing saved over keeps its owner and group where this process may
    // give them (the group alone when only that is allowed), and then its
    // permissions (after the owner, which may clear set-id bits).
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      if (::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0 && errno != EPERM) return fail(errno);
    }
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
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int const code = errno;
    ::unlink(temporary.c_str());
    error = fileName + L": " + Wide(std::strerror(code));
    return eDrawingFileWriteFailed;
  }
  // The new file is in place; a folder that cannot be synced is reported,
  // since the save may not survive a power cut.
  if (int const code = SyncFolder(FolderOf(target)); code != 0) {
    error = fileName + L": saved, but its folder cannot be synced: " + Wide(std::strerror(code));
    return eDrawingFileWriteFailed;
  }
  return eOk;
}

}  // namespace Korv::Db
