#include "host/platform/folder_listing_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/platform/path_mapping.h"
#include "host/platform/scratch_folder.h"
#include "host/platform/utf8.h"

namespace Korv::Platform {
namespace {

using Testing::DriveTableGuard;
using Testing::ScratchFolder;

std::string Show(std::optional<std::string> const& native) { return native ? *native : "(nothing)"; }

bool Earlier(std::timespec const& a, std::timespec const& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Stamps a folder with a modification time `seconds` from now (negative: in
// the past). Setting a time changes the folder's status-change time to now;
// this waits until that is over by the coarse clock, so that whether a
// listing read from now on is kept depends on the stamp alone.
void StampFolder(std::string const& folder, long seconds) {
  std::timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::timespec const stamp{now.tv_sec + seconds, 123'456'789};
  std::timespec const times[2] = {stamp, stamp};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  std::timespec coarse{};
  while ((clock_gettime(CLOCK_REALTIME_COARSE, &coarse), !Earlier(info.st_ctim, coarse))) {
    std::timespec const pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
}

std::timespec ModifiedTime(std::string const& folder) {
  struct stat info {};
  EXPECT_EQ(::stat(folder.c_str(), &info), 0);
  return info.st_mtim;
}

void SetModifiedTime(std::string const& folder, std::timespec const& stamp) {
  std::timespec const times[2] = {stamp, stamp};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0) << folder;
}

TEST(FolderListingCache, FindsNamesIgnoringCase) {
  ScratchFolder scratch;
  scratch.Write("Sub/File.txt");
  scratch.Write("two/a.txt");
  scratch.Write("two/A.TXT");
  scratch.Write("two/\xC3\x9C" "ber.txt");  // "Über.txt"
  FolderListingCache cache;
  const struct {
    std::string folder;
    std::wstring name;
    std::optional<std::string> found;
  } cases[] = {
      {scratch.Native(), L"SUB", "Sub"},
      {scratch.Native(), L"sub", "Sub"},
      {scratch.Native("Sub"), L"file.TXT", "File.txt"},
      {scratch.Native("two"), L"A.txt", "A.TXT"},  // several match: the smallest in byte order
      {scratch.Native("two"), L"\u00FCBER.TXT", "\xC3\x9C" "ber.txt"},
      {scratch.Native("two"), L"b.txt", std::nullopt},
      {scratch.Native("two"), L"a.txt.", std::nullopt},
      {scratch.Native("two"), L".", std::nullopt},
      {scratch.Native("two"), L"..", std::nullopt},
      {scratch.Native("two"), L"", std::nullopt},
      {scratch.Native("none"), L"a.txt", std::nullopt},          // no such folder
      {scratch.Native("Sub/File.txt"), L"x", std::nullopt},      // a file, not a folder
  };
  for (auto const& c : cases) {
    EXPECT_EQ(Show(cache.FindIgnoringCase(c.folder, c.name)), Show(c.found))
        << c.folder << " " << Util::MakeNarrowString(std::wstring_view(c.name));
  }
}

TEST(FolderListingCache, ReadsAnUnchangedFolderOnce) {
  ScratchFolder scratch;
  scratch.Write("Drawing.dwg");
  StampFolder(scratch.Native(), -3600);
  FolderListingCache cache;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Show(cache.FindIgnoringCase(scratch.Native(), L"drawing.DWG")), "Drawing.dwg");
    EXPECT_EQ(Show(cache.FindIgnoringCase(scratch.Native(), L"missing" + std::to_wstring(i))), "(nothing)");
  }
  EXPECT_EQ(cache.CurrentStats().folderReads, 1U);
  EXPECT_EQ(cache.CurrentStats().folders, 1U);
  EXPECT_EQ(cache.CurrentStats().names, 1U);
}

// Each change is made once to a folder whose listing is kept (its time is
// over, so the change shows as a new time) and once to a folder changed just
// now, whose listing may not be trusted.
class FolderChangeTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    scratch_.Write("File.txt");
    if (GetParam()) {
      StampFolder(scratch_.Native(), -3600);
    }
  }
  std::optional<std::string> Find(std::wstring const& name) { return cache_.FindIgnoringCase(scratch_.Native(), name); }

  ScratchFolder scratch_;
  FolderListingCache cache_;
};

TEST_P(FolderChangeTest, SeesAFileCreatedAfterAMiss) {
  EXPECT_EQ(Show(Find(L"NEW.DWG")), "(nothing)");
  EXPECT_EQ(Show(Find(L"file.txt")), "File.txt");
  scratch_.Write("New.dwg");
  EXPECT_EQ(Show(Find(L"NEW.DWG")), "New.dwg");
}

TEST_P(FolderChangeTest, SeesARenameOfTheCase) {
  EXPECT_EQ(Show(Find(L"file.txt")), "File.txt");
  std::filesystem::rename(scratch_.Native("File.txt"), scratch_.Native("FILE.TXT"));
  EXPECT_EQ(Show(Find(L"file.txt")), "FILE.TXT");
  EXPECT_EQ(Show(Find(L"File.txt")), "FILE.TXT");
}

TEST_P(FolderChangeTest, SeesADeletion) {
  EXPECT_EQ(Show(Find(L"file.txt")), "File.txt");
  std::filesystem::remove(scratch_.Native("File.txt"));
  EXPECT_EQ(Show(Find(L"file.txt")), "(nothing)");
}

TEST_P(FolderChangeTest, SeesTheFolderReplaced) {
  EXPECT_EQ(Show(Find(L"file.txt")), "File.txt");
  std::timespec const stamp = ModifiedTime(scratch_.Native());
  std::filesystem::remove_all(scratch_.Native());
  std::filesystem::create_directory(scratch_.Native());
  scratch_.Write("Other.txt");
  SetModifiedTime(scratch_.Native(), stamp);  // another folder with the same time
  EXPECT_EQ(Show(Find(L"file.txt")), "(nothing)");
  EXPECT_EQ(Show(Find(L"OTHER.txt")), "Other.txt");
}

INSTANTIATE_TEST_SUITE_P(FolderListingCache, FolderChangeTest, testing::Values(true, false),
                         [](testing::TestParamInfo<bool> const& settled) { return settled.param ? "Settled" : "JustChanged"; });

// A change can get the very stamp the folder had when it was read (the
// kernel's clock ticks coarsely), so a listing read before its folder's
// stamp is over is not kept. A stamp in the future stands for "this tick".
TEST(FolderListingCache, DoesNotKeepAListingReadBeforeTheFolderStampIsOver) {
  ScratchFolder scratch;
  StampFolder(scratch.Native(), 60);
  FolderListingCache cache;
  EXPECT_EQ(Show(cache.FindIgnoringCase(scratch.Native(), L"late.dwg")), "(nothing)");
  EXPECT_EQ(cache.CurrentStats().folders, 0U);
  StampFolder(scratch.Native(), -60);
  EXPECT_EQ(Show(cache.FindIgnoringCase(scratch.Native(), L"late.dwg")), "(nothing)");
  EXPECT_EQ(cache.CurrentStats().folders, 1U);
}

TEST(FolderListingCache, KeepsWithinItsLimitsLeastRecentlyUsedFirst) {
  ScratchFolder scratch;
  for (std::string const folder : {"a", "b", "c"}) {
    scratch.Write(folder + "/One.txt");
    scratch.Write(folder + "/Two.txt");
    StampFolder(scratch.Native(folder), -3600);
  }
  for (int i = 0; i < 6; ++i) scratch.Write("big/F" + std::to_string(i));
  StampFolder(scratch.Native("big"), -3600);

  FolderListingCache cache(FolderListingCache::Limits{2, 5});
  auto find = [&](std::string const& folder) { return Show(cache.FindIgnoringCase(scratch.Native(folder), L"two.TXT")); };
  EXPECT_EQ(find("a"), "Two.txt");
  EXPECT_EQ(find("b"), "Two.txt");
  EXPECT_EQ(find("a"), "Two.txt");  // now b is the least recently used
  EXPECT_EQ(find("c"), "Two.txt");
  EXPECT_EQ(cache.CurrentStats().folderReads, 3U);
  EXPECT_EQ(cache.CurrentStats().folders, 2U);
  EXPECT_EQ(cache.CurrentStats().names, 4U);
  EXPECT_EQ(find("a"), "Two.txt");  // still held
  EXPECT_EQ(cache.CurrentStats().folderReads, 3U);
  EXPECT_EQ(find("b"), "Two.txt");  // was dropped
  EXPECT_EQ(cache.CurrentStats().folderReads, 4U);

  // More names than the whole bound: held alone, so that a second name
  // asked for in it does not read it again, and let go for the next one.
  EXPECT_EQ(Show(cache.FindIgnoringCase(scratch.Native("big"), L"f5")), "F5");
  EXPECT_EQ(Show(cache.FindIgnoringCase(scratch.Native("big"), L"f0")), "F0");
  EXPECT_EQ(Show(cache.FindIgnoringCase(scratch.Native("big"), L"none")), "(nothing)");
  EXPECT_EQ(cache.CurrentStats().folderReads, 5U);
  EXPECT_EQ(cache.CurrentStats().folders, 1U);
  EXPECT_EQ(cache.CurrentStats().names, 6U);
  EXPECT_EQ(find("a"), "Two.txt");
  EXPECT_EQ(cache.CurrentStats().folderReads, 6U);
  EXPECT_EQ(cache.CurrentStats().folders, 1U);
  EXPECT_EQ(cache.CurrentStats().names, 2U);
}

// The host's path look-up goes through the process's cache.
TEST(FolderListingCache, ToNativePathSeesWhatChangesAfterAMiss) {
  DriveTableGuard guard;
  ScratchFolder scratch;
  scratch.MakeFolder("Project");
  StampFolder(scratch.Native("Project"), -3600);
  Drives().Map(L"P:", scratch.Native());
  EXPECT_EQ(Show(ToNativePath(L"P:\\project\\xref.dwg")), scratch.Native("Project/xref.dwg"));
  scratch.Write("Project/XREF.DWG");
  EXPECT_EQ(Show(ToNativePath(L"P:\\project\\xref.dwg")), scratch.Native("Project/XREF.DWG"));
  std::filesystem::rename(scratch.Native("Project/XREF.DWG"), scratch.Native("Project/Xref.Dwg"));
  EXPECT_EQ(Show(ToNativePath(L"P:\\project\\xref.dwg")), scratch.Native("Project/Xref.Dwg"));
  std::filesystem::remove(scratch.Native("Project/Xref.Dwg"));
  EXPECT_EQ(Show(ToNativePath(L"P:\\project\\xref.dwg")), scratch.Native("Project/xref.dwg"));
}

}  // namespace
}  // namespace Korv::Platform
