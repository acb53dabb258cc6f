// The relative form of reference paths, and references whose relative path
// waits until their untitled drawing is first saved.

#include "host/xref/relative_path.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"
#include "host/xref/delayed_relative_paths.h"
#include "host/xref/testing/project_builder.h"
#include "host/xref/xref_settings.h"

namespace {

// Rows with a null result cover the refusals: different roots, a path that is the folder or lies
// above it, paths that are not full, and URLs.
TEST(ConstructRelativePath, RelatesAFileToAFolderUnderTheSameRoot) {
  struct Case {
    const wchar_t* full;
    const wchar_t* folder;
    const wchar_t* relative;  // null: the host answers 0
  };
  // In the fourth row nothing is shared below Z:\, so the three folders q, r and s give three
  // "..\" before p\a\b.dwg. In the fifth, x\.. cancels out and leaves p\b.dwg against p\c: one
  // step up, then b.dwg.
  Case const cases[] = {
      {L"Z:\\p\\a\\b.dwg", L"Z:\\p\\c", L"..\\a\\b.dwg"},
      {L"Z:\\p\\a\\b.dwg", L"Z:\\p", L".\\a\\b.dwg"},
      {L"Z:\\p\\b.dwg", L"z:\\P\\", L".\\b.dwg"},
      {L"Z:/p/a/b.dwg", L"Z:\\q\\r\\s", L"..\\..\\..\\p\\a\\b.dwg"},
      {L"Z:\\p\\x\\..\\b.dwg", L"Z:\\p\\.\\c", L"..\\b.dwg"},
      {L"\\\\srv\\share\\p\\b.dwg", L"\\\\SRV\\share\\q", L"..\\p\\b.dwg"},
      {L"Y:\\p\\b.dwg", L"Z:\\p", nullptr},
      {L"\\\\srv\\one\\b.dwg", L"\\\\srv\\two", nullptr},
      {L"Z:\\p", L"Z:\\p", nullptr},
      {L"Z:\\p", L"Z:\\p\\q", nullptr},
      {L"b.dwg", L"Z:\\p", nullptr},
      {L"Z:b.dwg", L"Z:\\p", nullptr},
      {L"\\p\\b.dwg", L"Z:\\p", nullptr},
      {L"Z:\\p\\b.dwg", L"", nullptr},
      {L"https://h/p/b.dwg", L"https://h/p", nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(Util::MakeNarrowString(std::wstring(c.full) + L" from " + c.folder));
    // Filled beforehand, so that an answer of 0 can be seen to leave the string alone.
    TwXREFString relative(L"untouched");
    int const answer = ConstructRelativePath(TwXREFString(c.full), TwXREFString(c.folder), relative);
    EXPECT_EQ(answer != 0, c.relative != nullptr);
    EXPECT_EQ(relative.text(), c.relative != nullptr ? c.relative : L"untouched");
  }
}

// An untitled drawing attaches site/site.dwg of the project by its full
// path; the reference is marked; the drawing is saved into plans/.
class DelayedRelativePath : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    project_.Drawing("site/site.dwg");
    project_.Drawing("other/other.dwg");
    project_.Write();
    // The two text files are there for their folders, which the saves go into; plans/keep.txt also
    // blocks the save that has to fail.
    project_.WriteText("plans/keep.txt", "");
    project_.WriteText("plans/sub/keep.txt", "");
    ASSERT_EQ(Run(L"NEW"), kEdNormal);
    ASSERT_EQ(Run(L"XATTACH \"" + project_.Host("site/site.dwg") + L"\" Site \"\""), kEdNormal);
  }

  static int Run(std::wstring const& line) { return Korv::App::CommandProcessor::RunLine(line); }
  // Asked of the session each time, since a test may replace the session; the reference must not
  // be kept beyond that.
  KrDbDatabase& Drawing() const { return *session_->documents().curDocument()->database(); }

  static KrDbObjectId Block(KrDbDatabase const& database, const wchar_t* name) {
    KrDbObjectId id;
    KrDbBlockTable* table = nullptr;
    if (database.getBlockTable(table, KrDb::kForRead) != Korv::eOk) return id;
    static_cast<void>(table->getAt(name, id));
    table->close();
    return id;
  }
  static std::wstring SavedPath(KrDbObjectId id) {
    KrDbBlockTableRecord* record = nullptr;
    // No saved path in these tests is "?", so a record that cannot be opened shows up as a failed
    // comparison.
    if (krdbOpenObject(record, id, KrDb::kForRead) != Korv::eOk) return L"?";
    std::wstring path = record->pathName();
    record->close();
    return path;
  }

  Korv::Testing::ProjectBuilder project_;
  // Optional so that a test can end the session and start another. It starts with the fixture,
  // before SetUp runs commands, and as the last member it ends before the project folder goes.
  std::optional<Korv::App::Session> session_{std::in_place};
};

TEST_F(DelayedRelativePath, TheFirstSaveStoresThePathRelativeToTheNewFolder) {
  KrDbObjectId const site = Block(Drawing(), L"Site");
  EXPECT_EQ(kredMarkForDelayXRefRelativePathResolve(site), Korv::eOk);
  // Only the block of a reference can be marked; model space and a null id are each refused with a
  // status of their own.
  EXPECT_EQ(kredMarkForDelayXRefRelativePathResolve(Drawing().modelSpaceId()), Korv::Xref::eXrefNotAReference);
  EXPECT_EQ(kredMarkForDelayXRefRelativePathResolve(KrDbObjectId()), Korv::eNullObjectId);
  EXPECT_EQ(SavedPath(site), project_.Host("site/site.dwg")) << "nothing changes before the save";

  ASSERT_EQ(Run(L"SAVEAS \"" + project_.Host("plans/host.dwg") + L"\""), kEdNormal);
  // From plans/ it is one folder up and then down into site/. The save that rewrites the path also
  // takes the mark away.
  EXPECT_EQ(SavedPath(site), L"..\\site\\site.dwg");
  EXPECT_FALSE(Korv::Xref::IsMarkedForDelayedRelativePath(site));

  // Later saves leave a path that was rewritten once alone.
  ASSERT_EQ(Run(L"SAVEAS \"" + project_.Host("plans/sub/copy.dwg") + L"\""), kEdNormal);
  // Worked out anew from plans/sub/ it would be ..\..\site\site.dwg; the old text shows that a
  // save without the mark does not touch it.
  EXPECT_EQ(SavedPath(site), L"..\\site\\site.dwg");

  // A fresh host reads the file and finds the same drawing through the
  // relative path.
  session_.reset();
  session_.emplace();
  ASSERT_EQ(Run(L"OPEN \"" + project_.Host("plans/host.dwg") + L"\""), kEdNormal);
  // Looked up again, because `site` belongs to a database that went with the first session.
  KrDbObjectId const again = Block(Drawing(), L"Site");
  EXPECT_EQ(SavedPath(again), L"..\\site\\site.dwg");
  KrDbBlockTableRecord* record = nullptr;
  ASSERT_EQ(krdbOpenObject(record, again, KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(record->xrefStatus(), KrDb::kResolved);
  KrDbDatabase const* const loaded = record->xrefDatabase();
  // Closed before the next ASSERT, which would otherwise leave the test with the record still
  // open.
  record->close();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->fileName(), project_.Host("site/site.dwg"));
}

TEST_F(DelayedRelativePath, AFailedSaveKeepsTheFullPathAndTheMark) {
  KrDbObjectId const site = Block(Drawing(), L"Site");
  ASSERT_EQ(kredMarkForDelayXRefRelativePathResolve(site), Korv::eOk);
  // plans/keep.txt is a file: nothing can be written below it.
  EXPECT_NE(Drawing().saveAs(project_.Host("plans/keep.txt/host.dwg").c_str()), Korv::eOk);
  // Path and mark change together or not at all: the full path still leads to the file while the
  // drawing has no folder to be relative to.
  EXPECT_EQ(SavedPath(site), project_.Host("site/site.dwg"));
  EXPECT_TRUE(Korv::Xref::IsMarkedForDelayedRelativePath(site));
  // The same mark serves the next save that succeeds, here called on the database directly and not
  // through the command.
  ASSERT_EQ(Drawing().saveAs(project_.Host("plans/host.dwg").c_str()), Korv::eOk);
  EXPECT_EQ(SavedPath(site), L"..\\site\\site.dwg");
}

}  // namespace
