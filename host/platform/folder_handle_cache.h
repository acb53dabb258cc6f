#pragma once

// Open handles of native folders, for looking files up relative to their
// folder during one open of a project.
//
// A project's drawings sit in a few folders, and each drawing costs a
// status call and an open; given a whole path, the kernel walks every
// folder on it for each of them. Relative to a handle of the folder it
// walks one name. A handle stays on the folder it was opened on, though,
// whatever happens to its path afterwards, so handles are used only while
// someone holds the cache open (Scope: the host holds one while it opens
// a project), and all are let go when the last scope ends. During that
// time a folder's path is looked up once: a folder renamed or replaced
// while a project opens is seen by the next open. Outside a scope every
// look-up walks the whole path, as before. A folder is opened only once it
// has been asked for a few times (Limits::usesBeforeOpen), so that a
// project of one drawing per folder costs no open more.
//
// Bounded (Limits::folders; all are let go when it is full). A handle in
// use lives on until its user lets it go, so that a scope ending on one
// thread never closes a descriptor another thread is using. Thread-safe;
// non-copyable.

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/export.h"

namespace Korv::Platform {

class KORV_HOST_API FolderHandleCache {
 public:
  struct Limits {
    std::size_t folders = 64;
    // A folder is opened at its this many-th look-up in a scope; the ones
    // before walk the whole path.
    int usesBeforeOpen = 3;
  };
  // An open folder (O_PATH, close-on-exec); closed when the last holder
  // lets it go.
  class KORV_HOST_API Handle {
   public:
    explicit Handle(int fd) noexcept : fd_(fd) {}
    Handle(Handle const&) = delete;
    Handle& operator=(Handle const&) = delete;
    ~Handle();
    int fd() const noexcept { return fd_; }

   private:
    int fd_;
  };
  // While one lives, folders are looked up once; at the end of the
  // outermost, every handle is let go.
  class KORV_HOST_API Scope {
   public:
    explicit Scope(FolderHandleCache& cache);
    Scope(Scope const&) = delete;
    Scope& operator=(Scope const&) = delete;
    ~Scope();

   private:
    FolderHandleCache& cache_;
  };

  FolderHandleCache();
  explicit FolderHandleCache(Limits limits);
  FolderHandleCache(FolderHandleCache const&) = delete;
  FolderHandleCache& operator=(FolderHandleCache const&) = delete;

  // The handle of the native folder `folder` (absolute, no trailing '/'
  // but for the root); null outside a scope, before the folder has been
  // asked for often enough, or when it does not open as a folder (which is
  // not tried again during the scope). Null means: use the whole path.
  std::shared_ptr<Handle const> Find(std::string_view folder);

  bool Active() const;
  std::size_t Size() const;

 private:
  void Begin();
  void End();

  // Looked up by a view of the path, without a copy.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
  };
  struct Entry {
    std::shared_ptr<Handle const> handle;
    int uses = 0;
    bool failed = false;  // did not open: not tried again in the scope
  };
  using Handles = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;

  Limits const limits_;
  mutable std::mutex mutex_;
  int scopes_ = 0;
  Handles handles_;
};

// The process's cache, used by ToNativePath and the readers it serves.
KORV_HOST_API FolderHandleCache& FolderHandles();

// A status call and an open of a native path, relative to its folder's
// handle when the cache holds one (else on the whole path): the same
// answers as fstatat(AT_FDCWD, path, ...) and open(path, ...) for an
// absolute path. The open is for what exists (no O_CREAT).
KORV_HOST_API int StatNative(std::string const& path, struct stat& status, int flags);
KORV_HOST_API int OpenNative(std::string const& path, int flags);

}  // namespace Korv::Platform
