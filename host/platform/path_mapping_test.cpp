#include "host/platform/path_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <thread>
#include <stdexcept>

#include "host/platform/folder_handle_cache.h"
#include "host/platform/resolved_folder_cache.h"
#include "host/platform/scratch_folder.h"
#include "host/platform/utf8.h"

namespace Korv::Platform {
namespace {

using Testing::CurrentFolderGuard;
using Testing::DriveTableGuard;
using Testing::ScratchFolder;

std::string Show(std::optional<std::string> const& value) { return value ? "\"" + *value + "\"" : "nothing"; }

TEST(DriveTable, MapsDrivesAndSharesAndRefusesWhatIsNeither) {
  DriveTable table;
  EXPECT_EQ(table.NativeFolderOf(L"z:"), "/");

  table.Map(L"d:", "/srv/d/");
  table.Map(L"\\\\Server\\Share\\", "/srv/share");
  EXPECT_EQ(table.NativeFolderOf(L"D:\\"), "/srv/d");
  EXPECT_EQ(table.NativeFolderOf(L"//SERVER/share"), "/srv/share");
  EXPECT_EQ(table.Entries().count(L"\\\\SERVER\\SHARE"), 1u);

  table.Map(L"D:", "/other");  // replaces
  EXPECT_EQ(table.NativeFolderOf(L"D:"), "/other");
  table.Unmap(L"d:");
  EXPECT_EQ(table.NativeFolderOf(L"D:"), std::nullopt);

  for (const wchar_t* bad : {L"D", L"DD:", L"1:", L"\\\\server", L"\\\\server\\", L"\\\\s\\h\\x", L""}) {
    EXPECT_THROW(table.Map(bad, "/x"), std::invalid_argument) << Util::MakeNarrowString(std::wstring_view(bad));
  }
  EXPECT_THROW(table.Map(L"E:", "relative"), std::invalid_argument);
  EXPECT_THROW(table.Map(L"E:", ""), std::invalid_argument);

  table.Reset();
  EXPECT_EQ(table.Entries().size(), 1u);
}

TEST(DriveTable, ReadsTheSettingWholeOrNotAtAll) {
  DriveTable table;
  table.MapFromSetting("x:=/a;;\\\\srv\\sh=/b/;");
  EXPECT_EQ(table.NativeFolderOf(L"X:"), "/a");
  EXPECT_EQ(table.NativeFolderOf(L"\\\\SRV\\SH"), "/b");
  EXPECT_EQ(table.NativeFolderOf(L"Z:"), "/");

  for (const char* bad : {"Y:=/c;W", "Y:=/c;W:=rel", "Y:=/c;=/d", "Y:=/c;Q=/d"}) {
    DriveTable other;
    EXPECT_THROW(other.MapFromSetting(bad), std::invalid_argument) << bad;
    EXPECT_EQ(other.NativeFolderOf(L"Y:"), std::nullopt) << bad << ": nothing of a bad setting is added";
  }
}

// A scratch tree mapped as D: and as a share, for the lookups below.
class PathMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Write("Sub/File.txt");
    scratch_.Write("Two/a.txt");
    scratch_.Write("Two/A.TXT");
    Drives().Map(L"D:", scratch_.Native());
    Drives().Map(L"\\\\srv\\share", scratch_.Native());
  }
  std::string Native(std::string const& relative) const { return scratch_.Native(relative); }

  DriveTableGuard guard_;
  ScratchFolder scratch_;
};

TEST_F(PathMappingTest, MapsHostPathsOntoTheTree) {
  scratch_.Write("\u00dcber/F\u00efle.txt");
  const struct {
    std::wstring host;
    std::optional<std::string> native;
  } cases[] = {
      {L"D:\\Sub\\File.txt", Native("Sub/File.txt")},
      {L"d:/sub/FILE.txt", Native("Sub/File.txt")},                 // case-insensitive, both separators
      {L"D:\\Sub\\.\\..\\Sub\\\\File.txt", Native("Sub/File.txt")},  // "." "..", doubled separator
      {L"D:\\..\\..\\SUB", Native("Sub")},                           // ".." stops at the root
      {L"D:\\Sub\\File.txt\\.", Native("Sub/File.txt")},
      {L"D:\\\u00dcber\\F\u00efle.txt", Native("\u00dcber/F\u00efle.txt")},
      {L"D:\\\u00fcber\\F\u00cfLE.txt", Native("\u00dcber/F\u00efle.txt")},
      {L"D:\\", scratch_.Native()},
      {L"D:\\Sub\\", Native("Sub") + "/"},                           // a trailing separator is kept
      {L"D:\\Missing\\File.txt", Native("Missing/File.txt")},        // kept as written
      {L"D:\\sub\\new\\Sub", Native("Sub/new/Sub")},                 // found part looked up, the rest kept
      {L"D:\\Two\\a.txt", Native("Two/a.txt")},                      // exact matches win
      {L"D:\\Two\\A.TXT", Native("Two/A.TXT")},
      {L"D:\\two\\A.txt", Native("Two/A.TXT")},                      // several match: smallest in byte order
      {L"\\\\?\\D:\\Sub\\File.txt", Native("Sub/File.txt")},
      {L"\\\\SRV\\Share\\sub\\file.txt", Native("Sub/File.txt")},
      {L"//srv/share/Sub", Native("Sub")},
      {L"\\\\?\\UNC\\srv\\share\\Sub", Native("Sub")},
      {L"\\\\srv\\share", scratch_.Native()},
      {L"Q:\\Sub", std::nullopt},  // unmapped drive
      {L"\\\\srv\\other\\Sub", std::nullopt},
      {L"\\\\srv", std::nullopt},
      {L"\\\\.\\pipe\\x", std::nullopt},
      {L"https://host/Sub/File.txt", std::nullopt},
      {L"file:///D:/Sub/File.txt", std::nullopt},
      {L"", std::nullopt},
      {std::wstring(L"D:\\Sub\\File.txt\0.bak", 20), std::nullopt},  // never truncated at the NUL
  };
  for (auto const& c : cases) {
    EXPECT_EQ(Show(ToNativePath(c.host)), Show(c.native)) << Util::MakeNarrowString(std::wstring_view(c.host));
    // Unlooked, the path as written: the answer whenever something is there.
    std::optional<std::string> const asWritten = NativePathAsWritten(c.host);
    struct stat status {};
    if (!c.native) {
      EXPECT_EQ(Show(asWritten), Show(c.native)) << Util::MakeNarrowString(std::wstring_view(c.host));
    } else {
      ASSERT_TRUE(asWritten) << Util::MakeNarrowString(std::wstring_view(c.host));
      if (::lstat(asWritten->c_str(), &status) == 0) {
        EXPECT_EQ(*asWritten, *c.native) << Util::MakeNarrowString(std::wstring_view(c.host));
      }
    }
  }
}

TEST_F(PathMappingTest, TakesRelativePathsAgainstTheCurrentFolder) {
  const CurrentFolderGuard cwd(Native("Sub"));
  EXPECT_EQ(CurrentHostFolder(), L"D:\\Sub");  // the longer mapping wins over Z: = "/"

  EXPECT_EQ(ToNativePath(L"file.TXT"), Native("Sub/File.txt"));
  EXPECT_EQ(ToNativePath(L"..\\two\\a.txt"), Native("Two/a.txt"));
  EXPECT_EQ(ToNativePath(L"d:file.txt"), Native("Sub/File.txt"));  // drive-relative, same drive
  EXPECT_EQ(ToNativePath(L"\\Two"), Native("Two"));                // root-relative
  EXPECT_EQ(ToNativePath(L"Z:tmp"), "/tmp");                        // another drive: its root
  EXPECT_EQ(FullHostPath(L"..\\x\\.\\y\\"), L"D:\\x\\y\\");
  EXPECT_EQ(FullHostPath(L"q:a"), L"Q:\\a");

  Drives().Reset();
  Drives().Unmap(L"Z:");
  EXPECT_EQ(CurrentHostFolder(), L"");
  EXPECT_EQ(ToNativePath(L"File.txt"), std::nullopt);
  EXPECT_EQ(FullHostPath(L"File.txt"), std::nullopt);
}

TEST_F(PathMappingTest, LongPathsWork) {
  std::string relative;
  std::wstring host = L"D:";
  for (int i = 0; i < 12; ++i) {
    relative += (i ? "/" : "") + std::string("folder-with-a-long-name-") + std::to_string(i);
    host += L"\\FOLDER-WITH-A-LONG-NAME-" + std::to_wstring(i);
  }
  scratch_.Write(relative + "/File.txt");
  host += L"\\file.txt";
  ASSERT_GT(host.size(), 260u);
  EXPECT_EQ(ToNativePath(host), Native(relative + "/File.txt"));
}

// The status handed back is what stat() says of the answer, or none; and
// an answer found missing on the way says so, whether its folder was found
// as written, ignoring case, or from what was remembered of an earlier walk.
TEST_F(PathMappingTest, HandsBackTheStatusOfWhatExistsAsWritten) {
  std::filesystem::create_directory_symlink("Sub", Native("Link"));
  std::filesystem::create_symlink("Nowhere", Native("Broken"));
  const struct {
    const wchar_t* host;
    bool read;
    bool folder;
    bool missing;
  } cases[] = {
      {L"D:\\Sub\\File.txt", true, false, false},
      {L"D:\\Link", true, true, false},          // the link is followed
      {L"D:\\Sub\\", false, false, false},       // another path than the one looked at
      {L"D:\\sub\\file.txt", false, false, false},  // found ignoring case: not as written
      {L"D:\\Missing", false, false, true},
      {L"D:\\Sub\\Missing.txt", false, false, true},
      {L"D:\\SUB\\missing.txt", false, false, true},  // in a folder found ignoring case
      {L"D:\\None\\x.txt", false, false, true},        // below a folder that is not there
      {L"D:\\Broken", false, false, true},
  };
  ResolvedFolders().Clear();
  // The second round, once the folders' times are older than the clock's
  // tick, answers "D:\SUB" from what the first remembered, and looks
  // names up relative to their folders' handles.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::optional<FolderHandleCache::Scope> scope;
    if (round == 1) scope.emplace(FolderHandles());
    for (auto const& c : cases) {
      std::string const name = Util::MakeNarrowString(std::wstring_view(c.host)) + " round " + std::to_string(round);
      struct stat status {};
      bool read = !c.read;
      ASSERT_TRUE(ToNativePath(c.host, status, read)) << name;
      EXPECT_EQ(read, c.read) << name;
      if (read) {
        EXPECT_EQ(S_ISDIR(status.st_mode), c.folder) << name;
      }
      NativePathStatus seen;
      std::optional<std::string> const native = ToNativePath(c.host, seen);
      EXPECT_EQ(native, ToNativePath(c.host)) << name;
      EXPECT_EQ(seen.read, c.read) << name;
      EXPECT_EQ(seen.missing, c.missing) << name;
      struct stat now {};
      EXPECT_EQ(::stat(native->c_str(), &now) != 0, c.missing) << name;
    }
  }
  EXPECT_EQ(ResolvedFolders().Size(), 2u) << "D:\\sub and D:\\SUB, each as written";
}

// A folder found ignoring case is remembered for the next file asked for in
// it, while the folders searched stay as they were.
TEST_F(PathMappingTest, AFolderFoundIgnoringCaseIsRememberedWhileWhatItRestsOnHolds) {
  // The folders' times must be older than the clock's tick to be relied on.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ResolvedFolders().Clear();
  EXPECT_EQ(ToNativePath(L"D:\\SUB\\new.txt"), Native("Sub/new.txt"));
  EXPECT_EQ(ResolvedFolders().Size(), 1u);
  EXPECT_EQ(ToNativePath(L"D:\\SUB\\file.TXT"), Native("Sub/File.txt")) << "in the remembered folder";
  EXPECT_EQ(ToNativePath(L"D:\\sub\\file.txt"), Native("Sub/File.txt")) << "another spelling, another walk";

  // A folder named as written appears: it wins.
  scratch_.MakeFolder("SUB");
  EXPECT_EQ(ToNativePath(L"D:\\SUB\\new.txt"), Native("SUB/new.txt"));
  // The folder found goes: the name is kept as written.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ToNativePath(L"D:\\two\\new.txt"), Native("Two/new.txt"));
  std::filesystem::rename(Native("Two"), Native("Three"));
  EXPECT_EQ(ToNativePath(L"D:\\two\\new.txt"), Native("two/new.txt"));
  // The drive mapped elsewhere: the remembered folder is not used.
  ScratchFolder other;
  other.Write("Two/x.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(ToNativePath(L"D:\\three\\x.txt"), Native("Three/x.txt"));
  Drives().Map(L"D:", other.Native());
  EXPECT_EQ(ToNativePath(L"D:\\two\\x.txt"), other.Native("Two/x.txt"));
}

// A saved path can be of any length: converting one must stay linear in it
// (it once copied the path once per component).
TEST_F(PathMappingTest, ConversionIsLinearInThePathsLength) {
  auto seconds = [this](int components) {
    std::wstring host = L"D:\\sub";
    for (int i = 0; i < components; ++i) host += L"\\c";
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
      auto const start = std::chrono::steady_clock::now();
      std::optional<std::string> const native = ToNativePath(host);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (!native) ADD_FAILURE() << "no native path";
      else EXPECT_TRUE(native->starts_with(scratch_.Native() + "/Sub/c/c")) << native->substr(0, 200);
    }
    return best;
  };
  double const small = seconds(20'000);
  double const large = seconds(160'000);
  EXPECT_LT(large / small, 24.0) << small << " s for 20k components, " << large << " s for 160k";
}

TEST(ToHostPath, UsesTheLongestMappingOnWholeComponents) {
  const DriveTableGuard guard;
  Drives().Map(L"D:", "/srv/d");
  Drives().Map(L"\\\\srv\\share", "/srv/d/shared");
  const struct {
    std::string native;
    std::optional<std::wstring> host;
  } cases[] = {
      {"/", L"Z:\\"},
      {"/tmp//a/", L"Z:\\tmp\\a"},
      {"/srv/d", L"D:\\"},
      {"/srv/d/x/y.dwg", L"D:\\x\\y.dwg"},
      {"/srv/dx", L"Z:\\srv\\dx"},
      {"/srv/d/../e", L"Z:\\srv\\e"},
      {"/srv/d/shared/a", L"\\\\SRV\\SHARE\\a"},
      {"relative/a", std::nullopt},
      {"", std::nullopt},
      {std::string("/srv/d\0x", 8), std::nullopt},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(ToHostPath(c.native), c.host) << c.native;
  }
  Drives().Unmap(L"Z:");
  EXPECT_EQ(ToHostPath("/tmp"), std::nullopt);
}

}  // namespace
}  // namespace Korv::Platform

namespace Korv::Platform {
namespace {

// Drives() reads KORV_DRIVES once, on first use: each case runs in a fresh
// process (the "threadsafe" death-test style re-runs the test there).
TEST(DrivesDeathTest, ReadsKorvDrivesOnFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    const Testing::EnvironmentGuard setting("KORV_DRIVES", "y:=/srv/y;\\\\h\\s=/srv/s");
    EXPECT_EXIT(
        {
          const bool mapped = Drives().NativeFolderOf(L"Y:") == "/srv/y" &&
                              Drives().NativeFolderOf(L"\\\\H\\S") == "/srv/s" && Drives().NativeFolderOf(L"Z:") == "/";
          std::exit(mapped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  {
    const Testing::EnvironmentGuard setting("KORV_DRIVES", "Y:/srv/y");
    EXPECT_EXIT(
        {
          try {
            Drives();
          } catch (std::invalid_argument const&) {
            std::exit(3);
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
  }
}

}  // namespace
}  // namespace Korv::Platform
