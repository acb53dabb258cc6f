#include "apps/korv/folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "apps/korv/failure.h"

namespace Korv::Cli {

namespace {

// What korv watch needs to hear of a folder: entries made, written (each
// write and the close after one), given new times, deleted or renamed in
// or out, and the folder's own deletion or move.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

bool FolderWatch::Event::Gone() const noexcept {
  return (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0;
}
bool FolderWatch::Event::MovedFrom() const noexcept { return (mask & IN_MOVED_FROM) != 0; }
bool FolderWatch::Event::MovedTo() const noexcept { return (mask & IN_MOVED_TO) != 0; }

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) throw Failure(std::string("cannot watch folders: ") + std::strerror(errno));
}

FolderWatch::~FolderWatch() { ::close(fd_); }

bool FolderWatch::Add(std::string const& folder, std::string& error) {
  if (Watches(folder)) return true;
  int const wd = inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
  if (wd < 0) {
    error = std::strerror(errno);
    return false;
  }
  Watched watched;
  watched.wd = wd;
  // Gone between the two calls: the next read says so.
  if (struct stat status {}; ::stat(folder.c_str(), &status) == 0) {
    watched.device = status.st_dev;
    watched.inode = status.st_ino;
  }
  watches_[folder] = watched;
  return true;
}

void FolderWatch::Remove(std::string const& folder) {
  auto const found = watches_.find(folder);
  if (found == watches_.end()) return;
  int const wd = found->second.wd;
  watches_.erase(found);
  // Another name of the same folder keeps the kernel's watch.
  for (auto const& [other, watched] : watches_) {
    if (watched.wd == wd) return;
  }
  inotify_rm_watch(fd_, wd);
}

std::vector<std::string> FolderWatch::Folders() const {
  std::vector<std::string> folders;
  for (auto const& [folder, watched] : watches_) folders.push_back(folder);
  return folders;
}

std::vector<FolderWatch::Event> FolderWatch::Read(bool& overflowed) {
  overflowed = false;
  std::vector<Event> events;
  // Aligned as struct inotify_event is; big enough for many events at once.
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t const length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) break;  // EAGAIN: all read
    for (char const* at = buffer; at < buffer + length;) {
      inotify_event event;
      std::memcpy(&event, at, sizeof event);
      char const* const name = at + sizeof event;
      at += sizeof event + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        overflowed = true;
        continue;
      }
      std::vector<std::string> folders;
      for (auto const& [folder, watched] : watches_) {
        if (watched.wd == event.wd) folders.push_back(folder);
      }
      for (std::string const& folder : folders) {
        Event item;
        item.folder = folder;
        if (event.len > 0) item.name = std::string(name, strnlen(name, event.len));
        item.mask = event.mask;
        item.cookie = event.cookie;
        events.push_back(item);
      }
      // Gone: the kernel has dropped the watch (IN_IGNORED follows the
      // folder's deletion), or the folder is elsewhere now and what the
      // watch would hear no longer concerns its path.
      if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
        for (std::string const& folder : folders) Remove(folder);
      }
    }
  }
  std::vector<Event> vanished = Vanished();
  events.insert(events.end(), vanished.begin(), vanished.end());
  return events;
}

std::vector<FolderWatch::Event> FolderWatch::Vanished() {
  std::vector<Event> events;
  for (auto const& [folder, watched] : watches_) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0) {
      if (S_ISDIR(status.st_mode) && status.st_dev == watched.device && status.st_ino == watched.inode) continue;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      // Not to be looked at now (no permission on a folder above, say):
      // the kernel's watch still hears it.
      continue;
    }
    Event event;
    event.folder = folder;
    // As the kernel ends a watch it drops.
    event.mask = IN_IGNORED;
    events.push_back(event);
  }
  for (Event const& event : events) Remove(event.folder);
  return events;
}

}  // namespace Korv::Cli
