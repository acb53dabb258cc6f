/*
 * Tests that a drawing's file lock keeps two hosts from saving one drawing, first with the lock
 * alone and then through whole documents. The other host is a real process: OtherHost forks a
 * child that takes a lock, reports over one pipe whether it got it, and holds it until the parent
 * closes a second pipe. The document tests open, save and close drawings through a session and its
 * commands, then look at the locks and the file contents from outside.
 */
#include "host/app/drawing_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host/app/result_buffer.h"
#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/session.h"
#include "host/db/database.h"
#include "host/platform/scratch_folder.h"
#include "host/testing/no_open_objects.h"

namespace {

using Korv::App::DrawingFileLock;
using Outcome = Korv::App::DrawingFileLock::Outcome;

// Another host: a child process that takes the lock on a file and holds it
// until told to let go (or until it is gone). As a reference: the lock a
// host keeps on a loaded reference's file (an exclusive flock).
class OtherHost {
 public:
  enum class Holds { kDrawing, kReference };
  // Returns only once the child has answered, so a test that sees held() true knows the lock is in
  // place before its next step.
  explicit OtherHost(std::string const& native, Holds holds = Holds::kDrawing) {
    int taken[2];
    int release[2];
    if (::pipe(taken) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(taken[0]);
      ::close(release[1]);
      DrawingFileLock lock;
      bool held = false;
      if (holds == Holds::kDrawing) {
        held = lock.Take(native) == Outcome::kHeld;
      } else {
        // flock works on a descriptor opened for reading, and LOCK_NB makes a lock held elsewhere
        // fail at once instead of blocking. The descriptor stays open, so the lock lasts until the
        // child exits.
        int const fd = ::open(native.c_str(), O_RDONLY);
        held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      }
      char const answer = held ? 'y' : 'n';
      // _exit skips the destructors and exit handlers that the fork copied from the test process;
      // the kernel drops the lock along with the child's descriptors.
      if (::write(taken[1], &answer, 1) != 1) ::_exit(2);
      char ignored = 0;
      // The child has closed its own copy of the writing end, so the parent closing its end brings
      // this read back with 0. With that copy still open the child would wait for ever.
      static_cast<void>(::read(release[0], &ignored, 1));
      ::_exit(0);
    }
    ::close(taken[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 0;
    // A child that dies before answering makes the read return 0, since the parent has closed its
    // own writing end, and so counts as not holding.
    held_ = ::read(taken[0], &answer, 1) == 1 && answer == 'y';
    ::close(taken[0]);
  }
  OtherHost(OtherHost const&) = delete;
  OtherHost& operator=(OtherHost const&) = delete;
  ~OtherHost() { Quit(); }
  bool held() const noexcept { return held_; }
  // May be called twice: the first call sets pid_ to -1, and the destructor then does nothing.
  // Waiting for the child matters, because its lock is sure to be gone only after it has exited.
  void Quit() {
    if (pid_ <= 0) return;
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// The stream is a temporary, so the file is flushed and closed by the end of the statement, before
// a test locks or opens it.
void WriteDrawing(std::string const& native) {
  std::ofstream(native) << R"({"format": "korv-drawing", "version": 1, "layers": [{"name": "0"}],
"blocks": [{"name": "*Model_Space", "entities": []}, {"name": "*Paper_Space", "entities": []}]})";
}

std::string Contents(std::string const& native) {
  std::ifstream in(native);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DrawingFileLock, AFileHeldByAnotherProcessIsHeldElsewhereUntilItLetsGo) {
  Korv::Platform::Testing::ScratchFolder const scratch;
  std::string const file = scratch.Native("plan.dwg");
  WriteDrawing(file);
  OtherHost other(file);
  ASSERT_TRUE(other.held());
  EXPECT_TRUE(DrawingFileLock::HeldByAnyone(file));
  DrawingFileLock mine;
  EXPECT_EQ(mine.Take(file), Outcome::kHeldElsewhere);
  EXPECT_FALSE(mine.Held());
  other.Quit();
  EXPECT_FALSE(DrawingFileLock::HeldByAnyone(file));
  EXPECT_EQ(mine.Take(file), Outcome::kHeld);
  // Two locks of one process on one file exclude each other too.
  DrawingFileLock second;
  EXPECT_EQ(second.Take(file), Outcome::kHeldElsewhere);
  mine.Release();
  EXPECT_FALSE(DrawingFileLock::HeldByAnyone(file));
}

// On Linux, flock and fcntl locks on a local file do not see each other, so a held reference is
// noticed only by a lock that looks for flock as well.
TEST(DrawingFileLock, AFileAnotherHostKeepsLockedAsAReferenceIsHeldElsewhere) {
  Korv::Platform::Testing::ScratchFolder const scratch;
  std::string const file = scratch.Native("plan.dwg");
  WriteDrawing(file);
  OtherHost other(file, OtherHost::Holds::kReference);
  ASSERT_TRUE(other.held());
  EXPECT_TRUE(DrawingFileLock::HeldByAnyone(file));
  DrawingFileLock mine;
  EXPECT_EQ(mine.Take(file), Outcome::kHeldElsewhere);
  other.Quit();
  EXPECT_EQ(mine.Take(file), Outcome::kHeld);
  // Holding the drawing does not keep a host from locking it as a reference.
  OtherHost reference(file, OtherHost::Holds::kReference);
  EXPECT_TRUE(reference.held());
}

TEST(DrawingFileLock, AFileThatCannotBeWrittenIsNotLockable) {
  Korv::Platform::Testing::ScratchFolder const scratch;
  std::string const file = scratch.Native("plan.dwg");
  WriteDrawing(file);
  ::chmod(file.c_str(), 0444);
  DrawingFileLock lock;
  // Root writes any file: then it can be locked as well.
  if (::geteuid() != 0) {
    EXPECT_EQ(lock.Take(file), Outcome::kNotLockable);
  }
  EXPECT_EQ(lock.Take(scratch.Native("nothere.dwg")), Outcome::kNotLockable);
  EXPECT_FALSE(DrawingFileLock::HeldByAnyone(scratch.Native("nothere.dwg")));
}

class LockedDocuments : public Korv::Testing::LedgerTest {
 protected:
  // A failed open is recorded but does not end the test, so callers check the pointer before using
  // it.
  KrApDocument* Open(std::string const& native) {
    KrApDocument* document = nullptr;
    EXPECT_EQ(session_.documents().openDocument(Korv::Platform::ToHostPath(native)->c_str(), document), Korv::eOk);
    return document;
  }
  Korv::App::Session session_;
  Korv::Platform::Testing::ScratchFolder scratch_;
};

TEST_F(LockedDocuments, ADrawingOpenInAnotherHostOpensReadOnlyAndIsNotSaved) {
  std::string const file = scratch_.Native("plan.dwg");
  WriteDrawing(file);
  std::string const before = Contents(file);
  OtherHost other(file);
  ASSERT_TRUE(other.held());
  KrApDocument* const document = Open(file);
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->isReadOnly());
  EXPECT_TRUE(document->isOpenElsewhere());
  // Emptied first, so that the refusal looked for below can come only from this QSAVE.
  Korv::App::CommandLine::Clear();
  EXPECT_EQ(Korv::App::CommandProcessor::RunLine(L"QSAVE"), kEdError);
  EXPECT_NE(Korv::App::CommandLine::Take().find(L"plan.dwg: the drawing is open elsewhere."), std::wstring::npos);
  EXPECT_EQ(Contents(file), before);
}

TEST_F(LockedDocuments, AnOpenDrawingHoldsItsLockAndTakesItAgainOnTheFileASaveWrites) {
  std::string const file = scratch_.Native("plan.dwg");
  WriteDrawing(file);
  KrApDocument* const document = Open(file);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(document->isReadOnly());
  {
    OtherHost other(file);
    EXPECT_FALSE(other.held());
  }
  // A changed inode number proves that the save replaced the file, so the lock seen afterwards
  // must have been taken anew.
  struct stat old {};
  ASSERT_EQ(::stat(file.c_str(), &old), 0);
  ASSERT_EQ(Korv::App::CommandProcessor::RunLine(L"QSAVE"), kEdNormal);
  struct stat saved {};
  ASSERT_EQ(::stat(file.c_str(), &saved), 0);
  EXPECT_NE(saved.st_ino, old.st_ino);  // a new file: the old lock went with the old one
  {
    OtherHost other(file);
    EXPECT_FALSE(other.held());
  }
  // Saved under another name: that file is held, the first is free.
  std::string const copy = scratch_.Native("copy.dwg");
  ASSERT_EQ(Korv::App::CommandProcessor::RunLine(L"SAVEAS " + *Korv::Platform::ToHostPath(copy)), kEdNormal);
  EXPECT_TRUE(DrawingFileLock::HeldByAnyone(copy));
  EXPECT_FALSE(DrawingFileLock::HeldByAnyone(file));
  ASSERT_EQ(session_.documents().closeDocument(document), Korv::eOk);
  EXPECT_FALSE(DrawingFileLock::HeldByAnyone(copy));
}

TEST_F(LockedDocuments, SavingOverADrawingAnotherHostHoldsIsRefused) {
  std::string const file = scratch_.Native("plan.dwg");
  std::string const theirs = scratch_.Native("theirs.dwg");
  WriteDrawing(file);
  WriteDrawing(theirs);
  std::string const before = Contents(theirs);
  OtherHost other(theirs);
  ASSERT_TRUE(other.held());
  ASSERT_NE(Open(file), nullptr);
  Korv::App::CommandLine::Clear();
  // The line already carries a Yes, and the save is refused all the same. The document's own file
  // is held by no other host, so it is the lock on the target that stops it.
  EXPECT_EQ(Korv::App::CommandProcessor::RunLine(L"SAVEAS " + *Korv::Platform::ToHostPath(theirs) + L" Yes"),
            kEdError);
  EXPECT_NE(Korv::App::CommandLine::Take().find(L"it is open elsewhere."), std::wstring::npos);
  EXPECT_EQ(Contents(theirs), before);
}

}  // namespace
