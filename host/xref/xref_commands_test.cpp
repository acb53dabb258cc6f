// The reference commands, run from scripts: what each changes, the
// notifications each tells in order, and undo and redo of each.

#include "host/xref/xref_commands.h"

#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "host/app/result_buffer.h"
#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/session.h"
#include "host/app/test_support.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/database_reactor.h"
#include "host/testing/no_open_objects.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/util/strings.h"
#include "host/xref/reference_set.h"
#include "host/xref/testing/project_builder.h"
#include "host/xref/xref_operations.h"

namespace {

using Korv::App::CommandLine;
using Korv::App::CommandProcessor;
using Korv::App::Testing::Log;

// Opens with the erased flag set, so a block that is already erased still logs by its name. A null
// id gives "-" and an id that will not open gives "?", so a bad id shows up in the log as a
// mismatch and does not stop the test.
std::wstring NameOf(KrDbObjectId id) {
  if (id.isNull()) return L"-";
  KrDbBlockTableRecord* block = nullptr;
  if (krdbOpenObject(block, id, KrDb::kForRead, true) != Korv::eOk) return L"?";
  std::wstring name = block->name();
  block->close();
  return name;
}

// The reference notifications, a line each; blocks by name.
class ReferenceLog : public Korv::App::Testing::EditorLog {
 public:
  // The base class writes to the same log, so command lines and reference lines land in one
  // sequence and the tests can compare their order.
  explicit ReferenceLog(Log& log) : EditorLog(log), log_(log) {}
  void attachBegins(KrDbDatabase*, const wchar_t* name, KrDbDatabase* attached) override {
    // A null database adds a suffix that no expected line has, so the comparison fails without a
    // separate check.
    Add(L"attachBegins " + std::wstring(name) + (attached != nullptr ? L"" : L" (no database)"));
  }
  void attachOver(KrDbDatabase*) override { Add(L"attachOver"); }
  void attachTerminator(KrDbObjectId block) override {
    // Checked while the notification is being told, because the terminator id is null again once
    // the attach is over. A mismatch changes the logged line and so fails the comparison.
    bool const terminator = krdbiGetTerminatorBlockId(block.database()) == block;
    Add(L"attachTerminator " + NameOf(block) + (terminator ? L"" : L" (not the terminator block)"));
  }
  void attachItem(KrDbDatabase*, int activity, const wchar_t* path) override { Item(L"attachItem", activity, path); }
  void overlayItem(KrDbDatabase*, int activity, const wchar_t* path) override { Item(L"overlayItem", activity, path); }
  void detachItem(KrDbDatabase*, int activity, KrDbObjectId id) override { Item(L"detachItem", activity, id); }
  void reloadItem(KrDbDatabase*, int activity, KrDbObjectId id) override { Item(L"reloadItem", activity, id); }
  void unloadItem(KrDbDatabase*, int activity, KrDbObjectId id) override { Item(L"unloadItem", activity, id); }
  void pathItem(int activity, KrDbObjectId id, const wchar_t* path) override {
    Add(L"pathItem " + std::to_wstring(activity) + L" " + NameOf(id) + L" " + path);
  }
  void referenceSubcommandStarts(int code, KrDbObjectIdArray const& ids) override {
    std::wstring line = L"subcommand " + std::to_wstring(code) + L" [";
    // The comma depends on what the line ends with: right after "[" none is added, so ids of A and
    // b give "[A,b]" and an empty array gives "[]".
    for (KrDbObjectId const id : ids) line += (line.back() == L'[' ? L"" : L",") + NameOf(id);
    Add(line + L"]");
  }

 private:
  void Add(std::wstring line) { log_.push_back(std::move(line)); }
  void Item(const wchar_t* what, int activity, const wchar_t* path) {
    Add(std::wstring(what) + L" " + std::to_wstring(activity) + L" " + path);
  }
  void Item(const wchar_t* what, int activity, KrDbObjectId id) {
    Add(std::wstring(what) + L" " + std::to_wstring(activity) + L" " + NameOf(id));
  }
  Log& log_;
};

// Whether each reference block that redo brings back points at a loaded
// drawing while it is told (the one it had was destroyed by then).
class ReAppendLog : public KrDbDatabaseReactor {
 public:
  void objectReAppended(KrDbDatabase const*, KrDbObject const* object) override {
    auto const* const block = KrDbBlockTableRecord::cast(object);
    // The cast gives null for objects that are not block records, and ordinary blocks are skipped
    // too, so the instance that comes back with an attach adds no entry.
    if (block != nullptr && block->isFromExternalReference()) pointsAtADrawing.push_back(block->xrefDatabase(true) != nullptr);
  }
  // One entry for each reference block told, in order, so comparing the whole vector checks the
  // number of blocks as well as the answers.
  std::vector<bool> pointsAtADrawing;
};

// Each test starts with host.dwg open, where A attaches a.dwg and a.dwg attaches C from c.dwg, so
// Loaded() begins as "a.dwg,c.dwg". The files b.dwg and sub/b2.dwg are there to be attached, and
// bad.dwg exists but cannot be read as a drawing. Tests send lines through Run, compare the log it
// answers, then inspect the host database with the helpers below.
class XrefCommands : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    project_.Drawing("host.dwg").Attach(L"A", L"a.dwg");
    project_.Drawing("a.dwg").Attach(L"C", L"c.dwg");
    project_.Drawing("c.dwg");
    project_.Drawing("b.dwg");
    project_.Drawing("sub/b2.dwg");
    project_.Write();
    project_.WriteText("bad.dwg", "not a drawing\n");
    ASSERT_EQ(CommandProcessor::RunLine(L"OPEN \"" + project_.Host("host.dwg") + L"\""), kEdNormal);
    // Added after OPEN, so the loading of the host drawing is not in the log.
    session_.editor().addReactor(&reactor_);
  }
  void TearDown() override {
    // The editor holds a pointer to a member of this fixture, and reactor_ is destroyed before
    // session_, so it has to be taken off here.
    session_.editor().removeReactor(&reactor_);
    LedgerTest::TearDown();
  }

  // Looks up the current document on each call, so after a test opens another drawing every helper
  // answers for that one.
  KrDbDatabase& Host() const { return *session_.documents().curDocument()->database(); }

  // Runs one line and answers the log it made; clears the log.
  Log Run(std::wstring const& line, int expected = kEdNormal) {
    log_.clear();
    // Cleared with the log, so text read after a run comes from that command alone; the SAVEAS
    // test depends on it.
    CommandLine::Clear();
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The command line's text is printed on failure to show what the command said.
    EXPECT_EQ(CommandProcessor::RunLine(line), expected) << Util::MakeNarrowString(line) << "\n"
                                                         << Util::MakeNarrowString(CommandLine::Text());
    Log made = log_;
    log_.clear();
    return made;
  }

  // The block of that name (not erased); valid while it lives.
  KrDbBlockTableRecord const* Block(const wchar_t* name) const {
    KrDbBlockTable* table = nullptr;
    KrDbObjectId id;
    // Null covers three cases alike: the table does not open, the name is not in it, or the record
    // does not open. Tests read null as "the block is gone".
    if (Host().getBlockTable(table, KrDb::kForRead) != Korv::eOk) return nullptr;
    Korv::ErrorStatus const found = table->getAt(name, id);
    table->close();
    KrDbBlockTableRecord* block = nullptr;
    if (found != Korv::eOk || krdbOpenObject(block, id, KrDb::kForRead) != Korv::eOk) return nullptr;
    // Closed before returning, so callers have nothing to close and the next command does not meet
    // a record left open.
    block->close();
    return block;
  }
  std::size_t BlockCount() const {
    KrDbBlockTable* table = nullptr;
    if (Host().getBlockTable(table, KrDb::kForRead) != Korv::eOk) return 0;
    // Counts all the table's records, not just references, so a block of any kind left behind by a
    // refused attach changes the number.
    std::size_t const count = table->recordIds().size();
    table->close();
    return count;
  }
  std::size_t Instances(const wchar_t* name) const {
    KrDbBlockTableRecord* block = nullptr;
    KrDbBlockTableRecord const* const found = Block(name);
    // A missing block also answers 0, so a test that expects 0 instances has to check separately
    // that the block is still there.
    if (found == nullptr || krdbOpenObject(block, found->objectId(), KrDb::kForRead) != Korv::eOk) return 0;
    KrDbObjectIdArray ids;
    block->getBlockReferenceIds(ids);
    block->close();
    return ids.size();
  }
  // The files loaded for the host drawing, by file name, in load order.
  std::wstring Loaded() const {
    std::wstring names;
    // Nested references are in this set too, which is why c.dwg appears although only a.dwg
    // attaches it. The string is empty when nothing is loaded.
    for (KrDbDatabase* const database : Korv::Xref::ReferencesOf(Host()).Databases()) {
      if (!names.empty()) names += L",";
      names += Util::Path::GetFileName(database->fileName());
    }
    return names;
  }

  Korv::Testing::ProjectBuilder project_;
  Korv::App::Session session_;
  Log log_;
  // Binds log_ by reference, so log_ is declared above it and outlives it.
  ReferenceLog reactor_{log_};
};

// Runs four spellings of the same action against one open drawing. Each pass ends with an undo, so
// the next can use the names b or Bee again.
TEST_F(XrefCommands, AttachAndOverlayTellEachStepAndUndoAndRedoAsOneStep) {
  struct Case {
    const wchar_t* line;
    int code;
    const wchar_t* item;
    // The block name expected: with "" as the typed name it comes from the file, so b.dwg gives b.
    const wchar_t* block;
    bool overlay;
  };
  Case const cases[] = {
      {L"XATTACH b.dwg \"\" \"\"", 0, L"attachItem", L"b", false},
      {L"XATTACH b.dwg Bee Overlay", 3, L"overlayItem", L"Bee", true},
      {L"-XREF Attach b.dwg Bee", 0, L"attachItem", L"Bee", false},
      {L"-XREF Overlay b.dwg \"\"", 3, L"overlayItem", L"b", true},
  };
  std::wstring const path = project_.Host("b.dwg");
  for (Case const& c : cases) {
    SCOPED_TRACE(Util::MakeNarrowString(c.line));
    // The notifications carry the command's name without its arguments, so it is taken from the
    // start of the line.
    std::wstring const command = std::wstring(c.line).starts_with(L"XATTACH") ? L"XATTACH" : L"-XREF";
    std::wstring const item = c.item;
    // The subcommand lists no ids because the block does not exist yet when it is told. Item
    // activities 0 and 3 come before attachBegins, and 4 closes the sequence after the terminator.
    EXPECT_EQ(Run(c.line), (Log{L"commandWillStart " + command, L"subcommand " + std::to_wstring(c.code) + L" []",
                                item + L" 0 " + path, item + L" 3 " + path, L"attachBegins " + path, L"attachOver",
                                L"attachTerminator " + std::wstring(c.block), item + L" 4 " + path,
                                L"commandEnded " + command}));
    KrDbBlockTableRecord const* const block = Block(c.block);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->pathName(), L"b.dwg") << "the path as given is saved";
    EXPECT_EQ(block->isFromOverlayReference(), c.overlay);
    EXPECT_EQ(block->xrefStatus(), KrDb::kResolved);
    EXPECT_EQ(Instances(c.block), 1u);
    EXPECT_EQ(Loaded(), L"a.dwg,c.dwg,b.dwg");
    EXPECT_TRUE(krdbiGetTerminatorBlockId(&Host()).isNull()) << "the attach is over";

    // Undo tells only its own start and end, with no reference notifications, and a single UNDO
    // takes back both the block and its instance.
    EXPECT_EQ(Run(L"UNDO \"\""), (Log{L"commandWillStart UNDO", L"commandEnded UNDO"}));
    EXPECT_EQ(Block(c.block), nullptr);
    EXPECT_EQ(Loaded(), L"a.dwg,c.dwg") << "the drawing taken back is let go";
    ReAppendLog reAppended;
    // Registered for the REDO alone; it lives on the stack, so it must be removed before this pass
    // ends.
    Host().addReactor(&reAppended);
    Run(L"REDO");
    Host().removeReactor(&reAppended);
    // Exactly one reference block comes back, and it has no drawing at the moment it is told. The
    // checks below show that the drawing is there once REDO has finished.
    EXPECT_EQ(reAppended.pointsAtADrawing, std::vector<bool>{false});
    // Looked up again by name, because the pointer taken before the undo is not relied on after
    // it.
    ASSERT_NE(Block(c.block), nullptr);
    EXPECT_EQ(Block(c.block)->xrefStatus(), KrDb::kResolved);
    EXPECT_NE(Block(c.block)->xrefDatabase(), nullptr);
    EXPECT_EQ(Loaded(), L"a.dwg,c.dwg,b.dwg");
    EXPECT_EQ(Instances(c.block), 1u);
    Run(L"UNDO \"\"");
  }
}

TEST_F(XrefCommands, AttachingAnAttachedDrawingAddsAnInstanceToItsBlock) {
  KrDbObjectId const a = Block(L"A")->objectId();
  std::wstring const path = project_.Host("a.dwg");
  // Overlay is typed, yet the log shows subcommand 0 and attachItem, where a new overlay tells 3
  // and overlayItem. The kind of the existing block decides, and since that block already exists
  // its id is listed.
  EXPECT_EQ(Run(L"XATTACH a.dwg \"\" Overlay"),
            (Log{L"commandWillStart XATTACH", L"subcommand 0 [A]", L"attachItem 0 " + path, L"attachItem 3 " + path,
                 L"attachBegins " + path, L"attachOver", L"attachTerminator A", L"attachItem 4 " + path,
                 L"commandEnded XATTACH"}))
      << "the block keeps its kind";
  // The same id as before shows that the block was reused and not replaced.
  EXPECT_EQ(Block(L"A")->objectId(), a);
  EXPECT_EQ(Instances(L"A"), 2u);
  EXPECT_EQ(Loaded(), L"a.dwg,c.dwg");
  Run(L"U");
  EXPECT_EQ(Instances(L"A"), 1u);
  EXPECT_EQ(Block(L"A")->xrefStatus(), KrDb::kResolved);
  EXPECT_EQ(Loaded(), L"a.dwg,c.dwg");
}

TEST_F(XrefCommands, AttachRefusesWhatItCannotAttachAndChangesNothing) {
  struct Case {
    const wchar_t* line;
    bool told;  // the reference notifications started
  };
  // Most lines fail on the file or block name before any reference notification. Only bad.dwg is
  // found and gets as far as being read.
  Case const cases[] = {
      {L"XATTACH missing.dwg \"\" \"\"", false},
      {L"XATTACH \"\" \"\" \"\"", false},
      {L"XATTACH host.dwg \"\" \"\"", false},         // itself
      {L"XATTACH b.dwg A \"\"", false},               // A attaches a.dwg
      {L"XATTACH b.dwg *Model_Space \"\"", false},
      {L"XATTACH \"b.dwg\" \"x<y\" \"\"", false},
      {L"XATTACH bad.dwg \"\" \"\"", true},           // found, not a drawing
  };
  std::size_t const blocks = BlockCount();
  for (Case const& c : cases) {
    SCOPED_TRACE(Util::MakeNarrowString(c.line));
    Log const log = Run(c.line, kEdError);
    // Fatal, because back() on an empty log would be undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), L"commandFailed XATTACH");
    if (c.told) {
      std::wstring const path = project_.Host("bad.dwg");
      // The sequence starts like a good attach, then activity 6 takes the place of attachBegins
      // and all that follows it.
      EXPECT_EQ(log, (Log{L"commandWillStart XATTACH", L"subcommand 0 []", L"attachItem 0 " + path,
                          L"attachItem 3 " + path, L"attachItem 6 " + path, L"commandFailed XATTACH"}));
    } else {
      EXPECT_EQ(log.size(), 2u);
    }
    EXPECT_EQ(BlockCount(), blocks);
    EXPECT_EQ(Instances(L"A"), 1u);
    EXPECT_EQ(Loaded(), L"a.dwg,c.dwg");
  }
  // Cancelling at the prompt is its own result, kEdCancel rather than kEdError, and it also leaves
  // no block behind.
  Run(L"XATTACH ^C", kEdCancel);
  EXPECT_EQ(BlockCount(), blocks);
}

TEST_F(XrefCommands, DetachErasesTheReferenceWithItsInstancesAndUndoBringsItBack) {
  // Gives A a second instance, so the undo below has to bring back two and not just one.
  Run(L"INSERT A");
  Run(L"XATTACH b.dwg \"\" \"\"");
  // Kept now, because the erased block can no longer be found by name.
  KrDbObjectId const a = Block(L"A")->objectId();
  // Activities 0 and 4 come once around the whole list with a null id, logged as "-"; 2 and 3 come
  // for each block in turn. The space after the comma in the typed list is not part of the name.
  EXPECT_EQ(Run(L"-XREF Detach \"A, b\""),
            (Log{L"commandWillStart -XREF", L"subcommand 2 [A,b]", L"detachItem 0 -", L"detachItem 2 A",
                 L"detachItem 3 A", L"detachItem 2 b", L"detachItem 3 b", L"detachItem 4 -", L"commandEnded -XREF"}));
  EXPECT_EQ(Block(L"A"), nullptr);
  EXPECT_EQ(Block(L"b"), nullptr);
  EXPECT_EQ(Loaded(), L"") << "what only they attached goes too";
  KrDbBlockTableRecord* erased = nullptr;
  ASSERT_EQ(krdbOpenObject(erased, a, KrDb::kForRead, true), Korv::eOk);
  EXPECT_EQ(erased->xrefDatabase(true), nullptr) << "the erased block points at no destroyed drawing";
  erased->close();
  Run(L"UNDO \"\"");
  ASSERT_NE(Block(L"A"), nullptr);
  EXPECT_EQ(Block(L"A")->xrefStatus(), KrDb::kResolved);
  EXPECT_EQ(Instances(L"A"), 2u);
  EXPECT_EQ(Loaded(), L"a.dwg,c.dwg,b.dwg");
  Run(L"REDO");
  EXPECT_EQ(Block(L"A"), nullptr);
  EXPECT_EQ(Loaded(), L"");
  // The name is free again.
  Run(L"XATTACH b.dwg A \"\"");
  EXPECT_EQ(Block(L"A")->pathName(), L"b.dwg");
}

TEST_F(XrefCommands, UnloadAndReloadTellEachItemAndUndo) {
  // The wildcard matches A alone: C belongs to a.dwg and is not a reference of the host, though
  // its drawing is let go with A's.
  EXPECT_EQ(Run(L"-XREF Unload *"), (Log{L"commandWillStart -XREF", L"subcommand 7 [A]", L"unloadItem 0 -",
                                         L"unloadItem 2 A", L"unloadItem 3 A", L"unloadItem 4 -",
                                         L"commandEnded -XREF"}));
  EXPECT_EQ(Block(L"A")->xrefStatus(), KrDb::kUnloaded);
  EXPECT_TRUE(Block(L"A")->isUnloaded());
  EXPECT_EQ(Loaded(), L"");
  Run(L"UNDO \"\"");
  EXPECT_FALSE(Block(L"A")->isUnloaded());
  EXPECT_EQ(Block(L"A")->xrefStatus(), KrDb::kResolved);
  EXPECT_EQ(Loaded(), L"a.dwg,c.dwg");

  Run(L"-XREF U a");  // a keyword by its prefix; names without regard to case
  EXPECT_EQ(Block(L"A")->xrefStatus(), KrDb::kUnloaded);
  // The file changes meanwhile: reload reads it as it is now.
  project_.Drawing("a.dwg") = Korv::Testing::DrawingBuilder();
  // The new a.dwg attaches nothing, so after the reload Loaded() is "a.dwg" without c.dwg, which
  // proves that the file was read again.
  project_.WriteOne("a.dwg");
  EXPECT_EQ(Run(L"-XREF Reload A"), (Log{L"commandWillStart -XREF", L"subcommand 8 [A]", L"reloadItem 0 -",
                                         L"reloadItem 2 A", L"reloadItem 3 A", L"reloadItem 4 -",
                                         L"commandEnded -XREF"}));
  EXPECT_EQ(Block(L"A")->xrefStatus(), KrDb::kResolved);
  EXPECT_FALSE(Block(L"A")->isUnloaded());
  EXPECT_EQ(Loaded(), L"a.dwg");
  Run(L"UNDO \"\"");
  EXPECT_TRUE(Block(L"A")->isUnloaded()) << "undo of the reload unloads it again";
  EXPECT_EQ(Loaded(), L"");
}

// A module reloads and unloads through the host's functions, outside any
// command: the reactors hear what the command's Reload and Unload tell.
TEST_F(XrefCommands, TheReloadAndUnloadFunctionsTellWhatTheCommandTells) {
  KrDbObjectId const a = Block(L"A")->objectId();
  // These calls do not go through Run, so the test clears the log itself before each one.
  log_.clear();
  ASSERT_EQ(kredXrefUnload(L"a", true, &Host()), Korv::eOk);
  EXPECT_EQ(log_, (Log{L"subcommand 7 [A]", L"unloadItem 0 -", L"unloadItem 2 A", L"unloadItem 3 A",
                       L"unloadItem 4 -"}));
  EXPECT_EQ(Loaded(), L"");
  log_.clear();
  ASSERT_EQ(kredXrefReload(KrDbObjectIdArray{a}, true, &Host()), Korv::eOk);
  EXPECT_EQ(log_, (Log{L"subcommand 8 [A]", L"reloadItem 0 -", L"reloadItem 2 A", L"reloadItem 3 A",
                       L"reloadItem 4 -"}));
  EXPECT_EQ(Loaded(), L"a.dwg,c.dwg");
  // Refused ids are refused before a reactor hears of them.
  log_.clear();
  // The first id is a good one, but the second makes the whole call fail, and nothing is told even
  // for the first.
  EXPECT_EQ(kredXrefReload(KrDbObjectIdArray{a, Host().modelSpaceId()}, true, &Host()),
            Korv::Xref::eXrefNotAReference);
  EXPECT_EQ(kredXrefUnload(KrDbObjectIdArray{KrDbObjectId()}, true, &Host()), Korv::eNullObjectId);
  EXPECT_EQ(log_, Log{});
  EXPECT_FALSE(Block(L"A")->isUnloaded());
}

TEST_F(XrefCommands, PathGivesANewSavedPathAndReloadsFromThere) {
  std::wstring const newPath = project_.Host("sub\\b2.dwg");
  // Activities 0 and 2 carry the path as typed; 3 and 4 carry the full path of the file it led to.
  EXPECT_EQ(Run(L"-XREF Path A sub\\b2.dwg"),
            (Log{L"commandWillStart -XREF", L"subcommand 9 [A]", L"pathItem 0 A sub\\b2.dwg",
                 L"pathItem 2 A sub\\b2.dwg", L"pathItem 3 A " + newPath, L"pathItem 4 A " + newPath,
                 L"commandEnded -XREF"}));
  EXPECT_EQ(Block(L"A")->pathName(), L"sub\\b2.dwg");
  EXPECT_EQ(Block(L"A")->xrefStatus(), KrDb::kResolved);
  // c.dwg is gone as well, since it was loaded only through a.dwg and b2.dwg attaches nothing.
  EXPECT_EQ(Loaded(), L"b2.dwg");
  Run(L"UNDO \"\"");
  EXPECT_EQ(Block(L"A")->pathName(), L"a.dwg");
  EXPECT_EQ(Loaded(), L"a.dwg,c.dwg");

  // A path that names no file is kept; the status says so.
  Run(L"-XREF Path A nowhere.dwg");
  EXPECT_EQ(Block(L"A")->pathName(), L"nowhere.dwg");
  EXPECT_EQ(Block(L"A")->xrefStatus(), KrDb::kFileNotFound);
  EXPECT_EQ(Loaded(), L"");
}

TEST_F(XrefCommands, WrongAnswersFailBeforeAnyReferenceNotification) {
  // The list "A,Nope" holds one good name and one unknown, and the command fails as a whole; the
  // checks after the loop show that A stays loaded with its old path.
  for (const wchar_t* line : {L"-XREF Detach Nope", L"-XREF Reload \"A,Nope\"", L"-XREF Path Nope x.dwg",
                              L"-XREF Path A \"\"", L"-XREF Path \"A,A2\" x.dwg", L"INSERT Nope",
                              L"INSERT *Model_Space",
                              // A saved path the drawing file could not hold: the drawing would
                              // save and never open again.
                              L"-XREF Path A sub\x13.dwg"}) {
    SCOPED_TRACE(Util::MakeNarrowString(line));
    Log const log = Run(line, kEdError);
    EXPECT_EQ(log.size(), 2u) << "command start and failure only";
  }
  EXPECT_EQ(Block(L"A")->pathName(), L"a.dwg");
  EXPECT_EQ(Loaded(), L"a.dwg,c.dwg");
}

TEST_F(XrefCommands, InsertAndEraseOfAnInstanceTellNoReferenceSubcommand) {
  EXPECT_EQ(Run(L"INSERT a"), (Log{L"commandWillStart INSERT", L"commandEnded INSERT"}));
  EXPECT_EQ(Instances(L"A"), 2u);
  KrDbObjectIdArray ids;
  KrDbBlockTableRecord* block = nullptr;
  ASSERT_EQ(krdbOpenObject(block, Block(L"A")->objectId(), KrDb::kForRead), Korv::eOk);
  block->getBlockReferenceIds(ids);
  block->close();
  wchar_t handle[32];
  // ERASE is given the object's handle in hexadecimal. A 64-bit value needs at most 16 digits and
  // a terminator, so 32 characters are enough, and the cast matches what %llx expects.
  std::swprintf(handle, 32, L"%llx", static_cast<unsigned long long>(ids.front().value()));
  // Erasing every instance leaves the reference attached and loaded.
  EXPECT_EQ(Run(L"ERASE " + std::wstring(handle) + L" \"\""), (Log{L"commandWillStart ERASE", L"commandEnded ERASE"}));
  std::swprintf(handle, 32, L"%llx", static_cast<unsigned long long>(ids.back().value()));
  Run(L"ERASE " + std::wstring(handle) + L" \"\"");
  EXPECT_EQ(Instances(L"A"), 0u);
  EXPECT_EQ(Block(L"A")->xrefStatus(), KrDb::kResolved);
  // Takes back the two ERASE commands, from 0 instances to 2; the next UNDO takes back the INSERT,
  // leaving the 1 that the project started with.
  Run(L"UNDO 2");
  EXPECT_EQ(Instances(L"A"), 2u);
  Run(L"UNDO \"\"");
  EXPECT_EQ(Instances(L"A"), 1u);
  EXPECT_EQ(Loaded(), L"a.dwg,c.dwg");
}

TEST_F(XrefCommands, InsertingAReferenceWithoutInstancesLoadsIt) {
  // With no instances the reference is not loaded when the drawing opens, and its status is
  // kUnreferenced until INSERT gives it a first instance.
  project_.Drawing("lone.dwg").Attach(L"B", L"b.dwg", {.instances = 0});
  project_.WriteOne("lone.dwg");
  Run(L"OPEN \"" + project_.Host("lone.dwg") + L"\"");
  ASSERT_EQ(Block(L"B")->xrefStatus(), KrDb::kUnreferenced);
  Run(L"INSERT B");
  EXPECT_EQ(Block(L"B")->xrefStatus(), KrDb::kResolved);
  EXPECT_EQ(Loaded(), L"b.dwg");
  // Undoing that first instance also lets the drawing go and restores the earlier status.
  Run(L"U");
  EXPECT_EQ(Block(L"B")->xrefStatus(), KrDb::kUnreferenced);
  EXPECT_EQ(Loaded(), L"");
}

// Saved into another folder, a relative saved path resolves from there: the
// references that no longer find their file are named; in the same folder,
// or where they still resolve, nothing is said.
TEST_F(XrefCommands, SavingIntoAnotherFolderNamesTheRelativeReferencesItLoses) {
  project_.Drawing("near.dwg").Attach(L"A", L"a.dwg").Attach(L"Deep", L"sub\\b2.dwg");
  project_.WriteOne("near.dwg");
  Run(L"OPEN \"" + project_.Host("near.dwg") + L"\"");
  Run(L"SAVEAS \"" + project_.Host("near-copy.dwg") + L"\"");
  EXPECT_EQ(CommandLine::Text().find(L"Warning"), std::wstring::npos) << "the same folder";
  // From sub, the path a.dwg would mean sub\a.dwg, which does not exist, so A is named. Deep's
  // path does not fit from there either, but b2.dwg lies in sub itself.
  Run(L"SAVEAS \"" + project_.Host("sub\\near.dwg") + L"\"");
  // Deep's file is still found, by its name in the drawing's folder.
  EXPECT_NE(CommandLine::Text().find(L"Warning: saved in another folder, these relative references no longer "
                                     L"resolve: A (a.dwg).\n"),
            std::wstring::npos)
      << Util::MakeNarrowString(CommandLine::Text());
}

}  // namespace
