#include "apps/korv/folder_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Korv::Cli::FolderWatch;

// A folder of its own under the system's temporary folder, removed after.
class FolderWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "folder-watch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // The folder's Gone() events among what is read now.
  static std::vector<std::string> GoneIn(FolderWatch& watch) {
    bool overflowed = false;
    std::vector<std::string> gone;
    for (FolderWatch::Event const& event : watch.Read(overflowed)) {
      if (event.name.empty() && event.Gone()) gone.push_back(event.folder);
    }
    return gone;
  }

  fs::path root_;
};

// A file kept open in a folder (as a host keeps its drawings) keeps the
// kernel from saying the folder was deleted; it is gone all the same, and
// so is one that another folder of the same name has replaced.
TEST_F(FolderWatchTest, AFolderRemovedOrReplacedIsGoneWhateverHoldsItsFiles) {
  enum class Then { kRemoved, kReplaced };
  for (Then const then : {Then::kRemoved, Then::kReplaced}) {
    SCOPED_TRACE(then == Then::kRemoved ? "removed" : "replaced");
    fs::path const folder = root_ / "drawings";
    fs::create_directory(folder);
    std::ofstream(folder / "grid.dwg") << "drawing";
    int const held = ::open((folder / "grid.dwg").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);

    FolderWatch watch;
    std::string error;
    ASSERT_TRUE(watch.Add(folder.string(), error)) << error;
    EXPECT_TRUE(GoneIn(watch).empty());

    fs::remove_all(folder);
    if (then == Then::kReplaced) fs::create_directory(folder);
    EXPECT_EQ(GoneIn(watch), std::vector<std::string>{folder.string()});
    EXPECT_FALSE(watch.Watches(folder.string()));
    // Said once.
    EXPECT_TRUE(GoneIn(watch).empty());
    ::close(held);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

// A folder whose entries come and go is still the folder watched.
TEST_F(FolderWatchTest, AFolderThatStaysIsNotGone) {
  FolderWatch watch;
  std::string error;
  ASSERT_TRUE(watch.Add(root_.string(), error)) << error;
  std::ofstream(root_ / "a.dwg") << "drawing";
  fs::rename(root_ / "a.dwg", root_ / "b.dwg");
  fs::remove(root_ / "b.dwg");
  bool overflowed = false;
  std::vector<FolderWatch::Event> const events = watch.Read(overflowed);
  EXPECT_FALSE(events.empty());
  for (FolderWatch::Event const& event : events) EXPECT_FALSE(event.Gone()) << event.name;
  EXPECT_TRUE(watch.Watches(root_.string()));
}

}  // namespace
