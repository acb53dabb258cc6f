/*
 * Tests both path functions against real drawings in a temporary project, with host.dwg open as
 * the current document. An editor reactor logs the start and end of each operation, the document's
 * lock at those moments and the commands run, so that a test can compare the whole sequence. Most
 * of the tests of rewriting check that log as well as the result, because the lock and the order
 * of events are part of what callers get.
 */
#include "xrefservice/paths/saved_path.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/command_stack.h"
#include "host/app/editor.h"
#include "host/app/editor_reactor.h"
#include "host/app/result_buffer.h"
#include "host/app/system_variables.h"
#include "host/db/host_application_services.h"
#include "host/xref/delayed_relative_paths.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using Korv::App::CommandLine;

// What the editor hears while a path is rewritten: the operation's bracket
// with the document's lock at each end, and the commands that run.
class OperationLog : public KrEditorReactor {
 public:
  // Holds a reference to the fixture's pointer, not a copy: the log is built while that pointer is
  // still null, and SetUp fills it in later.
  explicit OperationLog(KrApDocument const*& document) : document_(document) {}
  void modelessOperationWillStart(const wchar_t* context) override {
    lines.push_back(L"start " + std::wstring(context) + Lock());
  }
  void modelessOperationEnded(const wchar_t* context) override {
    lines.push_back(L"end " + std::wstring(context) + Lock());
  }
  void commandWillStart(const wchar_t* name) override { lines.push_back(L"command " + std::wstring(name)); }
  std::vector<std::wstring> lines;

 private:
  // Read at the moment of each event, so a lock taken too late or released too early shows up in
  // the logged line.
  std::wstring Lock() const {
    return document_->lockMode() == KrAp::kDocLockWrite
               ? L" locked by " + std::wstring(document_->lockGlobalCommandName()) + L"/" +
                     document_->lockLocalCommandName()
               : L" unlocked";
  }
  KrApDocument const*& document_;
};

// host.dwg (in plans/) attaches A (a.dwg beside it); b.dwg lies in lib/.
class SavedPathTest : public KrxTesting::XrefProjectTest {
 protected:
  void SetUp() override {
    XrefProjectTest::SetUp();
    Project().Drawing("plans/host.dwg").Attach(L"A", L"a.dwg").Block(L"Plain");
    Project().Drawing("plans/a.dwg");
    Project().Drawing("lib/b.dwg").Block(L"FromB");
    host_ = &Open("plans/host.dwg");
    document_ = krDocManagerPtr()->curDocument();
    // Added last, so that opening the project's drawings leaves no lines in the log.
    krEditor()->addReactor(&log_);
  }
  void TearDown() override {
    // The reactor is a member of the fixture and must leave the editor's list before it is
    // destroyed; it goes first, so closing the session no longer reaches it.
    krEditor()->removeReactor(&log_);
    XrefProjectTest::TearDown();
  }

  KrDbObjectId A() const { return Block(*host_, L"A"); }
  // The two lines of one complete operation, both with the write lock held: the lock is taken
  // before the start is announced and released after the end is.
  std::vector<std::wstring> Bracket(const wchar_t* local) const {
    std::wstring const names = std::wstring(L" locked by External References/") + local;
    return {L"start External References" + names, L"end External References" + names};
  }

  KrDbDatabase* host_ = nullptr;
  KrApDocument const* document_ = nullptr;
  // Declared after document_, to which it is bound.
  OperationLog log_{document_};
};

TEST_F(SavedPathTest, ANewPathIsWrittenTheReferenceReloadedAndARegenerationQueued) {
  std::wstring const b = Project().Host("lib/b.dwg");
  EXPECT_TRUE(KrxUtil::ModifyXrefSavedPath(*krDocManagerPtr()->curDocument(), A(), b, L"REPATH"));
  // Only the bracket, with no REGEN between or after: the command is queued at this point and has
  // not run.
  EXPECT_EQ(log_.lines, Bracket(L"REPATH"));
  EXPECT_EQ(document_->lockMode(), KrAp::kDocUnlocked);
  EXPECT_EQ(ZdxUtil::BlockTableRecord::PathName(A()), b);
  KrDbDatabase const* const loaded = Loaded(A());
  ASSERT_NE(loaded, nullptr);
  // The block FromB exists only in lib/b.dwg, so finding it proves that the file behind the
  // reference changed and not just the stored text.
  EXPECT_FALSE(Block(*loaded, L"FromB").isNull()) << "the reload read the new file";
  // The regeneration waited for the operation's lock; it runs once the
  // document is idle.
  log_.lines.clear();
  // The log was emptied just before, so the one line compared next comes from the queue alone.
  krDocManagerPtr()->runQueued();
  EXPECT_EQ(log_.lines, (std::vector<std::wstring>{L"command REGEN"}));
}

TEST_F(SavedPathTest, ABlockThatIsNoReferenceIsLeftAsItWasInsideTheSameBracket) {
  KrDbObjectId const plain = Block(*host_, L"Plain");
  EXPECT_FALSE(KrxUtil::ModifyXrefSavedPath(*krDocManagerPtr()->curDocument(), plain, L"x.dwg", L"MOVE"));
  // A null id takes the other half of the same test: there is no record to open, where Plain opens
  // but is no reference.
  EXPECT_FALSE(KrxUtil::ModifyXrefSavedPath(*krDocManagerPtr()->curDocument(), KrDbObjectId(), L"x.dwg", L"MOVE"));
  std::vector<std::wstring> const once = Bracket(L"MOVE");
  // Two calls, two full brackets: the operation starts before the block is looked at and ends even
  // when the call is refused.
  EXPECT_EQ(log_.lines, (std::vector<std::wstring>{once[0], once[1], once[0], once[1]}));
  EXPECT_EQ(ZdxUtil::BlockTableRecord::PathName(plain), L"");
  EXPECT_EQ(document_->lockMode(), KrAp::kDocUnlocked);
  // The refusal returns before the display is refreshed, so nothing may be waiting in the queue.
  EXPECT_EQ(krDocManagerPtr()->runQueued(), 0u);
}

TEST_F(SavedPathTest, AFailedReloadKeepsTheNewPath) {
  // The host reloads the current drawing's references only: another
  // document made current refuses the reload of this one's.
  KrApDocument* document = krDocManagerPtr()->curDocument();
  KrApDocument* other = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(other), Korv::eOk);
  // Drops whatever the making of the second document logged.
  log_.lines.clear();
  EXPECT_FALSE(KrxUtil::ModifyXrefSavedPath(*document, A(), L"..\\lib\\b.dwg", L"REPATH"));
  // The path is written and its record closed before the reload is tried, so the failure does not
  // take it back.
  EXPECT_EQ(ZdxUtil::BlockTableRecord::PathName(A()), L"..\\lib\\b.dwg");
  // The log still watches host.dwg's document, which shows that the lock falls on the document
  // passed in and not on the current one.
  EXPECT_EQ(log_.lines, Bracket(L"REPATH"));
}

TEST_F(SavedPathTest, DuringACommandNoRegenerationIsQueuedAndAnEmptyPromptIsWritten) {
  bool result = false;
  // The function is called from inside a running command, so the document cannot take a queued
  // command and the other branch is used.
  krEdCommandStack()->addCommand(L"KRXTEST", L"MOVEREF", L"MOVEREF", 0, [&] {
    result = KrxUtil::ModifyXrefSavedPath(*krDocManagerPtr()->curDocument(), A(), L"..\\lib\\b.dwg", L"MOVEREF");
    return static_cast<int>(kEdNormal);
  });
  CommandLine::Clear();
  ASSERT_EQ(Korv::App::CommandProcessor::RunLine(L"MOVEREF"), kEdNormal);
  EXPECT_TRUE(result);
  // Asked after the command has ended: a regeneration that had been queued all the same would run
  // now and be counted.
  EXPECT_EQ(krDocManagerPtr()->runQueued(), 0u);
  EXPECT_EQ(log_.lines.front(), L"command MOVEREF");
  // Looks through the whole log, since a REGEN could have come during the command as well as after
  // it.
  EXPECT_EQ(std::count(log_.lines.begin(), log_.lines.end(), L"command REGEN"), 0);
  krEdCommandStack()->removeGroup(L"KRXTEST");
}

TEST_F(SavedPathTest, ARelativePathIsMadeOnlyWhenTheSettingAsksForIt) {
  std::wstring const b = Project().Host("lib/b.dwg");
  // 0 and 2 stand for the settings other than 1. "saved.dwg" differs from every computed path, so
  // a result equal to it can only be the fallback.
  for (short const setting : {0, 2}) {
    ASSERT_EQ(KrRxVariablesDictionary::setInt16(L"REFPATHTYPE", setting), kEdNormal);
    EXPECT_EQ(KrxUtil::getNewRelativeSavedPath(A(), L"saved.dwg", b).str(), L"saved.dwg") << setting;
  }
  ASSERT_EQ(KrRxVariablesDictionary::setInt16(L"REFPATHTYPE", 1), kEdNormal);
  // host.dwg lies in plans/, so the way to lib/b.dwg leads up one folder and down again.
  EXPECT_EQ(KrxUtil::getNewRelativeSavedPath(A(), L"saved.dwg", b).str(), L"..\\lib\\b.dwg");
  // A file below the drawing's own folder gets a leading ".\". This test makes no drawing at that
  // place.
  EXPECT_EQ(KrxUtil::getNewRelativeSavedPath(A(), L"saved.dwg", Project().Host("plans/sub/c.dwg")).str(),
            L".\\sub\\c.dwg");
  // A file the host cannot relate to the folder: the saved path, not the full one.
  EXPECT_EQ(KrxUtil::getNewRelativeSavedPath(A(), L"saved.dwg", L"Q:\\elsewhere\\c.dwg").str(), L"saved.dwg");
  // The current drawing has a name, so no call above should have left the reference to the host
  // for later.
  EXPECT_FALSE(Korv::Xref::IsMarkedForDelayedRelativePath(A()));
}

TEST_F(SavedPathTest, ALocalCopyOfARemoteFileIsRelatedToItsAddress) {
  // From here the host reports the open file as remote, so the folder is cut from the address
  // before the local name is ever parsed.
  krdbHostApplicationServices()->setRemoteFile(document_->fileName(), L"https://files.example/p/host.dwg");
  // The folder is the address's, not the local copy's (which would give
  // "..\lib\b.dwg"), and a local file has no root in common with it.
  EXPECT_EQ(KrxUtil::getNewRelativeSavedPath(A(), L"saved.dwg", Project().Host("lib/b.dwg")).str(), L"saved.dwg");
}

TEST_F(SavedPathTest, AnUntitledDrawingMarksTheReferenceAndItsFirstSaveStoresTheRelativePath) {
  KrApDocument* untitled = nullptr;
  ASSERT_EQ(krDocManagerPtr()->newDocument(untitled), Korv::eOk);
  std::wstring const b = Project().Host("lib/b.dwg");
  // Attached by its full path, so the relative path found after the save cannot have been there
  // from the start.
  ASSERT_EQ(Korv::App::CommandProcessor::RunLine(L"XATTACH \"" + b + L"\" B \"\""), kEdNormal);
  KrDbObjectId const id = Block(*untitled->database(), L"B");
  // The unnamed drawing has no folder yet: the path comes back unchanged and only the mark,
  // checked next, records the wish.
  EXPECT_EQ(KrxUtil::getNewRelativeSavedPath(id, b, b).str(), b);
  EXPECT_TRUE(Korv::Xref::IsMarkedForDelayedRelativePath(id));

  // Saved into plans/, beside lib/, which makes the expected path "..\lib\b.dwg".
  std::wstring const saved = Project().Host("plans/new.dwg");
  ASSERT_EQ(Korv::App::CommandProcessor::RunLine(L"SAVEAS \"" + saved + L"\""), kEdNormal);
  EXPECT_EQ(ZdxUtil::BlockTableRecord::PathName(id), L"..\\lib\\b.dwg");
  // A fresh host reads the same reference from the file.
  KrDbDatabase reread(false);
  ASSERT_EQ(reread.readDwgFile(saved.c_str()), Korv::eOk);
  KrDbObjectId const again = Block(reread, L"B");
  EXPECT_EQ(ZdxUtil::BlockTableRecord::PathName(again), L"..\\lib\\b.dwg");
  EXPECT_EQ(StatusOf(again), KrDb::kResolved);
  ASSERT_NE(Loaded(again), nullptr);
  // The relative path in the file leads back to the very file that was attached.
  EXPECT_EQ(Loaded(again)->fileName(), b);
}

}  // namespace
