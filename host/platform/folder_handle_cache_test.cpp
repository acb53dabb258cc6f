#include "host/platform/folder_handle_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "host/platform/scratch_folder.h"

namespace Korv::Platform {
namespace {

using Testing::ScratchFolder;

bool SameFile(struct stat const& a, struct stat const& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Within a scope a folder is opened once and names are looked up in it
// fresh each time; its end lets every handle go, and the paths are walked
// whole again.
TEST(FolderHandleCache, HoldsFoldersOnlyWithinAScope) {
  ScratchFolder const folder;
  std::string const file = folder.Write("plan/a.dwg");
  std::string const plan = folder.Native("plan");
  FolderHandleCache cache(FolderHandleCache::Limits{64, 2});
  EXPECT_EQ(cache.Find(plan), nullptr) << "no scope";
  std::shared_ptr<FolderHandleCache::Handle const> kept;
  {
    FolderHandleCache::Scope const outer(cache);
    FolderHandleCache::Scope const inner(cache);
    EXPECT_EQ(cache.Find(plan), nullptr) << "asked for once: not worth an open yet";
    kept = cache.Find(plan);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(cache.Find(plan), kept) << "opened once";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cache.Find(folder.Native("none")), nullptr);
    EXPECT_EQ(cache.Size(), 2u) << "the folder, and the one that did not open";
  }
  EXPECT_FALSE(cache.Active());
  EXPECT_EQ(cache.Size(), 0u);
  struct stat through {};
  EXPECT_EQ(::fstatat(kept->fd(), "a.dwg", &through, 0), 0) << "a handle in use outlives the scope";
}

// The process's cache behind StatNative and OpenNative: the answers of a
// whole-path call, with a file that comes or goes during the scope seen.
TEST(FolderHandleCache, StatAndOpenAnswerAsOnTheWholePath) {
  ScratchFolder const folder;
  std::string const file = folder.Write("plan/a.dwg", "abc");
  std::filesystem::create_symlink("a.dwg", folder.Native("plan/link.dwg"));
  FolderHandleCache::Scope const scope(FolderHandles());
  struct stat status {};
  for (int i = 0; i < 3; ++i) StatNative(file, status, 0);
  ASSERT_NE(FolderHandles().Find(folder.Native("plan")), nullptr) << "in use by now";
  for (std::string const& path : {file, folder.Native("plan/link.dwg"), folder.Native("plan/none.dwg"),
                                  folder.Native("none/a.dwg"), folder.Native("plan"), std::string("/")}) {
    SCOPED_TRACE(path);
    for (int const flags : {0, AT_SYMLINK_NOFOLLOW}) {
      struct stat relative {};
      struct stat whole {};
      int const got = StatNative(path, relative, flags);
      ASSERT_EQ(got, ::fstatat(AT_FDCWD, path.c_str(), &whole, flags));
      if (got == 0) {
        EXPECT_TRUE(SameFile(relative, whole));
        EXPECT_EQ(relative.st_mode, whole.st_mode);
      }
    }
    int const fd = OpenNative(path, O_RDONLY | O_CLOEXEC);
    int const wholeFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(fd >= 0, wholeFd >= 0);
    if (fd >= 0) ::close(fd);
    if (wholeFd >= 0) ::close(wholeFd);
  }
  std::filesystem::remove(file);
  EXPECT_NE(StatNative(file, status, 0), 0) << "gone during the scope";
  EXPECT_LT(OpenNative(file, O_RDONLY | O_CLOEXEC), 0);
  folder.Write("plan/a.dwg", "new");
  EXPECT_EQ(StatNative(file, status, 0), 0) << "back during the scope";
  EXPECT_EQ(status.st_size, 3);
  // A folder that was not there when first asked for, and comes during the
  // scope: its files are found on their whole paths.
  std::string const later = folder.Native("later/b.dwg");
  for (int i = 0; i < 3; ++i) EXPECT_NE(StatNative(later, status, 0), 0);
  EXPECT_EQ(FolderHandles().Find(folder.Native("later")), nullptr);
  folder.Write("later/b.dwg");
  EXPECT_EQ(StatNative(later, status, 0), 0);
  int const fd = OpenNative(later, O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
}

// A folder renamed during a scope is still the one its path led to when
// the scope first looked; after the scope the path is looked up anew.
TEST(FolderHandleCache, AFolderReplacedDuringAScopeIsSeenAfterIt) {
  ScratchFolder const folder;
  std::string const file = folder.Write("plan/a.dwg");
  struct stat status {};
  {
    FolderHandleCache::Scope const scope(FolderHandles());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(StatNative(file, status, 0), 0);
    std::filesystem::rename(folder.Native("plan"), folder.Native("old"));
    folder.MakeFolder("plan");
    EXPECT_EQ(StatNative(file, status, 0), 0) << "the folder as the scope found it";
  }
  EXPECT_NE(StatNative(file, status, 0), 0) << "the new folder has no a.dwg";
}

}  // namespace
}  // namespace Korv::Platform
