// Saving a drawing: the document FormatDrawing makes, written atomically
// (host/platform/atomic_file.h: a temporary file beside the target, synced,
// renamed over it, and the folder synced so that the rename itself survives
// a power cut).

#include "host/db/drawing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/atomic_file.h"
#include "host/platform/path_mapping.h"
#include "host/platform/win_types.h"
#include "host/util/file.h"
#include "host/util/strings.h"

namespace Korv::Db {
namespace {

std::wstring Wide(std::string const& utf8) { return Util::MakeWideString(std::string_view(utf8)); }

std::string FolderOf(std::string const& native) { return Korv::Platform::FolderOfNativePath(native); }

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
  auto fail = [&](int code) {
    error = fileName + L": " + Wide(std::strerror(code));
    return eDrawingFileWriteFailed;
  };
  Korv::Platform::AtomicFile file(target);
  // A new file gets the usual permissions under the process's umask.
  if (int const code = file.Create(0666); code != 0) return fail(code);
  if (exists) {
    // A drawing saved over keeps its owner and group where this process may
    // give them (the group alone when only that is allowed), and then its
    // permissions (after the owner, which may clear set-id bits).
    int const fd = file.Descriptor();
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      if (::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0 && errno != EPERM) return fail(errno);
    }
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return fail(errno);
  }
  if (int const code = file.Write(text); code != 0) return fail(code);
  if (int const code = file.Commit(); code != 0) {
    // The new file is in place when only the folder's sync failed; that is
    // reported all the same, since the save may not survive a power cut.
    if (!file.Replaced()) return fail(code);
    error = fileName + L": saved, but its folder cannot be synced: " + Wide(std::strerror(code));
    return eDrawingFileWriteFailed;
  }
  return eOk;
}

}  // namespace Korv::Db
