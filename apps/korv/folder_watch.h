#pragma once

// Folders watched for changes (Linux inotify), for korv watch. One inotify
// descriptor, opened by the constructor and closed by the destructor; each
// folder added gets one watch, taken off again by Remove or when the folder
// is gone (the Gone() of its events).
//
// The kernel says a folder was deleted only once nothing holds it: while a
// program keeps a file of it open (a host keeps its drawings open), the
// folder can be removed and its path made free without a word. So each read
// also looks whether every folder watched is still the folder that was
// watched (there, a folder, the same inode), and one that is not is taken
// as gone, as if the kernel had said so.
//
// Folders are named by native paths as given; two names of one folder (a
// link) share the kernel's watch and both hear its events. Not copyable.

#include <sys/types.h>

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
  // A folder whose events say it is gone, or that is found gone (removed,
  // moved away, another made in its place), ends with a Gone() event of
  // its own and is no longer watched afterwards.
  // `overflowed` is set when the kernel dropped events (its queue was
  // full): every folder may have changed.
  std::vector<Event> Read(bool& overflowed);

 private:
  struct Watched {
    int wd = -1;  // the kernel's watch
    // The folder watched, as it was when added: a folder found at its path
    // with another identity is not the one the watch hears.
    dev_t device = 0;
    ino_t inode = 0;
  };

  // Gone() events for the folders that are no longer what was watched,
  // which are then not watched any more.
  std::vector<Event> Vanished();

  int fd_ = -1;
  std::map<std::string, Watched> watches_;
};

}  // namespace Korv::Cli
