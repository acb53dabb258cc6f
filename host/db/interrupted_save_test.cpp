// Saves killed at random moments: a process saves two drawings in turn over
// one file until it is killed; the file is then always one of the drawings
// whole (or the file as it was before), and what a killed save leaves is a
// temporary file of its own name, which the next save takes away.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/drawing_file.h"
#include "host/db/entity.h"
#include "host/platform/atomic_file.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Korv::Platform::Testing::ReadFileBytes;
using Korv::Platform::Testing::ScratchFolder;

void AddEntities(KrDbDatabase& db, int count) {
  KrDbBlockTableRecord* space = nullptr;
  ASSERT_EQ(krdbOpenObject(space, db.modelSpaceId(), KrDb::kForWrite), Korv::eOk);
  for (int i = 0; i < count; ++i) {
    auto* const entity = new KrDbEntity;
    ASSERT_EQ(space->appendKrDbEntity(entity), Korv::eOk);
    entity->close();
  }
  space->close();
}

// Tells of files made in a folder.
class FolderWatch {
 public:
  explicit FolderWatch(std::string const& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_CREATE), 0);
  }
  FolderWatch(FolderWatch const&) = delete;
  FolderWatch& operator=(FolderWatch const&) = delete;
  ~FolderWatch() { ::close(fd_); }

  // Waits until a file whose name starts with `prefix` is made; false after
  // 10 s without one.
  bool WaitForFile(std::string const& prefix) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 10'000) != 1) return false;
      ssize_t const got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return false;
      for (char const* at = buffer; at < buffer + got;) {
        auto const* const event = reinterpret_cast<inotify_event const*>(at);
        if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) return true;
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

 private:
  int fd_;
};

class InterruptedSave : public Korv::Testing::LedgerTest {
 protected:
  ScratchFolder folder_;
};

TEST_F(InterruptedSave, LeavesTheOldOrTheNewFileWholeAndATemporaryTheNextSaveRemoves) {
  std::wstring const target = folder_.Host(L"plan.dwg");
  std::string const native = folder_.Native("plan.dwg");
  // Large enough that a save takes a while to kill it in.
  KrDbDatabase first;
  KrDbDatabase second;
  AddEntities(first, 3000);
  AddEntities(second, 4000);
  {
    KrDbDatabase old;
    ASSERT_EQ(old.saveAs(target.c_str()), Korv::eOk);
  }
  std::set<std::string> const whole{ReadFileBytes(native), Korv::Db::FormatDrawing(first), Korv::Db::FormatDrawing(second)};

  // How long a save takes here, so that the kills are spread over a few.
  Clock::time_point const start = Clock::now();
  ASSERT_EQ(first.saveAs(folder_.Host(L"timing.dwg").c_str()), Korv::eOk);
  auto const saveTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  fs::remove(folder_.Native("timing.dwg"));

  std::mt19937 random(20261224);
  std::uniform_int_distribution<long> delay(0, 3 * saveTime.count());
  int leftTemporaries = 0;
  std::set<std::string> seen;
  std::set<pid_t> killed;
  FolderWatch watch(folder_.Native());
  for (int kill = 0; kill < 50; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t const saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      ::close(ready[0]);
      // "r" when it starts, "s" after each save it finished.
      bool told = ::write(ready[1], "r", 1) == 1;
      for (unsigned n = 0; told; ++n) {
        KrDbDatabase& db = n % 2 == 0 ? first : second;
        if (db.saveAs(target.c_str()) != Korv::eOk) ::_exit(2);
        told = ::write(ready[1], "s", 1) == 1;
      }
      ::_exit(3);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Every other kill waits for a temporary file to appear first: most of
    // a save is making its text, and the moments its file is being written
    // and renamed are few. One in four waits for the saver's first save, or
    // its first two, to finish, whatever the machine's load does to a
    // forked saver's pace: the file then holds each new drawing in turn.
    if (kill % 4 == 2) {
      for (int saves = 0; saves < 1 + (kill / 4) % 2; ++saves) {
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the saver stopped";
        ASSERT_EQ(byte, 's');
      }
    } else if (kill % 2 == 1) {
      bool const writing = watch.WaitForFile("plan.dwg.tmp-" + std::to_string(saver) + "-");
      if (!writing) {
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
      }
      ASSERT_TRUE(writing) << "the saver wrote no temporary file";
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random) % 1000));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    }
    ASSERT_EQ(::kill(saver, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ::close(ready[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver failed with " << WEXITSTATUS(status);

    std::string const now = ReadFileBytes(native);
    EXPECT_EQ(whole.count(now), 1u) << "a part of a file, " << now.size() << " bytes";
    seen.insert(now);
    KrDbDatabase reread(false);
    EXPECT_EQ(reread.readDwgFile(target.c_str()), Korv::eOk) << Util::MakeNarrowString(reread.lastFileError());
    // Beside it only temporary files of killed savers: their own saves took
    // away the ones they finished, and the first save of each the earlier
    // killed savers' (unless it was killed before).
    killed.insert(saver);
    for (auto const& entry : fs::directory_iterator(folder_.Native())) {
      std::string const name = entry.path().filename().string();
      if (name == "plan.dwg") continue;
      EXPECT_TRUE(Korv::Platform::IsTemporaryFileOf(name, "plan.dwg")) << name;
      std::string const writer = name.substr(name.find("tmp-") + 4, name.rfind('-') - name.find("tmp-") - 4);
      EXPECT_EQ(killed.count(std::stoi(writer)), 1u) << name;
      if (writer == std::to_string(saver)) ++leftTemporaries;
    }
  }
  // Kills fell in the middle of saves (leaving their temporary file) and
  // between them.
  EXPECT_GT(leftTemporaries, 0);
  EXPECT_GE(seen.size(), 2u);
  RecordProperty("temporaries_left", leftTemporaries);

  ASSERT_EQ(first.saveAs(target.c_str()), Korv::eOk);
  std::set<std::string> names;
  for (auto const& entry : fs::directory_iterator(folder_.Native())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"plan.dwg"});
}

}  // namespace
