#include "host/db/drawing_file.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/db/database.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"

namespace {

// Every descriptor synced in this process, by the kind of file it is: a
// save must sync its folder after the rename, not only its file.
std::set<std::string> syncedFolders;

}  // namespace

// Seen by the host library in place of the C library's fsync (the program's
// own definition comes first), which it then calls.
extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using Sync = int (*)(int);
  static Sync const real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code error;
    syncedFolders.insert(std::filesystem::read_symlink(link, error).string());
  }
  return real(fd);
}

namespace {

namespace fs = std::filesystem;
using Korv::Platform::Testing::ReadFileBytes;
using Korv::Platform::Testing::ScratchFolder;

std::set<std::string> Names(std::string const& folder) {
  std::set<std::string> names;
  for (auto const& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class DrawingSave : public Korv::Testing::LedgerTest {
 protected:
  // Saves `db` to the host path of `relative`; eOk or the failure, with
  // the message in `error_`.
  Korv::ErrorStatus Save(std::string const& relative) {
    Korv::ErrorStatus const status = db_.saveAs(folder_.Host(Util::MakeWideString(relative)).c_str());
    error_ = db_.lastFileError();
    return status;
  }
  std::string Saved() const { return Korv::Db::FormatDrawing(db_); }

  ScratchFolder folder_;
  KrDbDatabase db_;
  std::wstring error_;
};

TEST_F(DrawingSave, AReadOnlyDrawingIsNotReplacedButCanBeSavedUnderAnotherName) {
  std::string const old = folder_.Write("plan.dwg", "old");
  fs::permissions(old, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Save("plan.dwg"), Korv::eDrawingFileWriteFailed);
  EXPECT_NE(Util::MakeNarrowString(error_).find("plan.dwg: is read-only"), std::string::npos)
      << Util::MakeNarrowString(error_);
  EXPECT_EQ(ReadFileBytes(old), "old");
  EXPECT_EQ(Save("copy.dwg"), Korv::eOk);
  EXPECT_EQ(Names(folder_.Native()), (std::set<std::string>{"copy.dwg", "plan.dwg"}));
}

TEST_F(DrawingSave, ThroughASymbolicLinkTheFileItNamesIsReplacedAndTheLinkStays) {
  std::string const real = folder_.Write("store/plan.dwg", "old");
  fs::create_symlink("store/plan.dwg", folder_.Native("link.dwg"));
  fs::create_symlink("link.dwg", folder_.Native("chain.dwg"));
  ASSERT_EQ(Save("chain.dwg"), Korv::eOk) << Util::MakeNarrowString(error_);
  EXPECT_TRUE(fs::is_symlink(folder_.Native("chain.dwg")));
  EXPECT_TRUE(fs::is_symlink(folder_.Native("link.dwg")));
  EXPECT_EQ(ReadFileBytes(real), Saved());
  EXPECT_EQ(Names(folder_.Native("store")), std::set<std::string>{"plan.dwg"}) << "no temporary file left";

  // A link to a file not made yet makes it; a loop of links is refused.
  fs::create_symlink(folder_.Native("store/new.dwg"), folder_.Native("ahead.dwg"));
  ASSERT_EQ(Save("ahead.dwg"), Korv::eOk);
  EXPECT_EQ(ReadFileBytes(folder_.Native("store/new.dwg")), Saved());
  fs::create_symlink("loop-b.dwg", folder_.Native("loop-a.dwg"));
  fs::create_symlink("loop-a.dwg", folder_.Native("loop-b.dwg"));
  EXPECT_EQ(Save("loop-a.dwg"), Korv::eDrawingFileWriteFailed);
  EXPECT_TRUE(fs::is_symlink(folder_.Native("loop-a.dwg")));
}

TEST_F(DrawingSave, ADrawingSavedOverKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  std::string const plan = folder_.Write("plan.dwg", "old");
  ASSERT_EQ(::chown(plan.c_str(), 4321, 8765), 0);
  ASSERT_EQ(Save("plan.dwg"), Korv::eOk);
  struct stat info {};
  ASSERT_EQ(::stat(plan.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 8765u);
}

TEST_F(DrawingSave, TheFolderIsSyncedAfterTheRename) {
  syncedFolders.clear();
  ASSERT_EQ(Save("plan.dwg"), Korv::eOk);
  EXPECT_EQ(syncedFolders.count(fs::canonical(folder_.Native()).string()), 1u);
}

TEST_F(DrawingSave, TemporaryFilesOfKilledSavesGoWithTheNextSave) {
  pid_t const child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  std::string const dead = "plan.dwg.tmp-" + std::to_string(child) + "-0";
  folder_.Write(dead);
  // Kept: a save of a running process (pid 1), other drawings' files, names
  // that are not the save's.
  std::set<std::string> const kept{"plan.dwg.tmp-1-3", "other.dwg.tmp-" + std::to_string(child) + "-0",
                                   "plan.dwg.tmp-notes"};
  for (std::string const& name : kept) folder_.Write(name);
  ASSERT_EQ(Save("plan.dwg"), Korv::eOk);
  std::set<std::string> expected = kept;
  expected.insert("plan.dwg");
  EXPECT_EQ(Names(folder_.Native()), expected);
}

}  // namespace
