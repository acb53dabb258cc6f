#pragma once

// Folders watched for changes (Linux inotify), for korv watch. One inotify
// descriptor, opened by the constructor and closed by the destructor; each
// folder added gets one watch, taken off again by Remove or when the kernel
// drops it (the folder was deleted: the Gone() of its events).
//
// Folders are named by native paths as given; two names of one folder (a
// link) share the kernel's watch and both hear its events. Not copyable.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Korv::Cli {

class FolderWatch {
 public:
  struct Event {
    std::string folder;  // as given to Add
    std::string name;    // the entry in it; empty for an event of the folder itself
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;  // pairs the two halves of a rename

    // The folder itself went (deleted, moved away, its file system
    // unmounted): nothing more is heard from it.
    bool Gone() const noexcept;
    bool MovedFrom() const noexcept;
    bool MovedTo() const noexcept;
  };

  // Throws Failure when the system gives no inotify descriptor (the cause
  // named: the limit of inotify instances, say).
  FolderWatch();
  FolderWatch(FolderWatch const&) = delete;
  FolderWatch& operator=(FolderWatch const&) = delete;
  ~FolderWatch();

  // The descriptor to poll for readability.
  int fd() const noexcept { return fd_; }

  // Watches the folder for entries created, written, deleted, renamed or
  // given new times, and for the folder's own end. False, with the system's
  // reason in `error`, when it cannot be watched (it does not exist, is not
  // a folder, the limit of watches is reached). Adding a folder watched
  // already does nothing.
  bool Add(std::string const& folder, std::string& error);
  // Stops watching the folder; nothing when it is not watched.
  void Remove(std::string const& folder);
  bool Watches(std::string const& folder) const { return watches_.count(folder) != 0; }
  std::vector<std::string> Folders() const;

  // What is there to read now, without waiting: empty when nothing is.
  // A folder whose events say it is gone is no longer watched afterwards.
  // `overflowed` is set when the kernel dropped events (its queue was
  // full): every folder may have changed.
  std::vector<Event> Read(bool& overflowed);

 private:
  int fd_ = -1;
  std::map<std::string, int> watches_;  // folder -> watch descriptor
};

}  // namespace Korv::Cli
