// The module's view of data links: records and their statuses from real
// files (a stale link needs reload, an updated one is loaded), paths,
// detaching, and the list of a drawing's links.

#include "xrefservice/datalinks/data_link.h"

#include <chrono>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "host/datalinks/data_link_manager.h"
#include "host/datalinks/table.h"
#include "host/datalinks/testing/data_link_fixture.h"
#include "host/db/dictionary.h"
#include "host/util/file_status.h"
#include "xrefservice/events/data_link_reactors.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using Attachment::FileData;
using Coffra::FileDataStatus;
using Korv::DataLinks::Testing::AddTable;
using Korv::DataLinks::Testing::Cells;
using Korv::DataLinks::Testing::LinkTarget;
using Korv::DataLinks::Testing::Update;

// Gives each test an open drawing and a small text file beside it. The default link path is
// relative and leads from the drawing's folder, sheets, to the data folder. The drawing and
// manager pointers are borrowed; the fixture never deletes them.
class DataLinkHandlers : public KrxTesting::XrefProjectTest {
 protected:
  void SetUp() override {
    XrefProjectTest::SetUp();
    Project().Drawing("sheets/a101.dwg");
    Project().WriteText("data/doors.csv", "Mark,Width\nD1,900\n");
    drawing_ = &Open("sheets/a101.dwg");
    manager_ = drawing_->getDataLinkManager();
  }

  // A link to the file, shown by a table of its own.
  KrDbObjectId Link(const wchar_t* name, const wchar_t* path = L"..\\data\\doors.csv", bool withTable = true) {
    // Each call with a table adds a new one, so two links never share a table. Without a table the
    // link has no targets at first and would read as unreferenced.
    KrDbObjectId id;
    EXPECT_EQ(manager_->createDataLink(nullptr, name, L"", path, L"", L"", id), Korv::eOk);
    if (withTable) {
      // A range is given as first row, first column, last row, last column, so this one covers the
      // whole 2 by 2 table.
      EXPECT_EQ(LinkTarget(AddTable(*drawing_, 2, 2), KrCellRange{0, 0, 1, 1}, id), Korv::eOk);
    }
    return id;
  }

  // A failed ASSERT ends only this helper, not the test that called it. The link is closed after
  // the change so that the test can open it again.
  template <typename Edit>
  void Change(KrDbObjectId id, Edit&& change) {
    KrDbDataLink* link = nullptr;
    ASSERT_EQ(krdbOpenObject(link, id, KrDb::kForWrite), Korv::eOk);
    change(*link);
    link->close();
  }

  // The record GetFileData fills, and what it answered.
  std::pair<bool, FileData> Record(KrDbObjectId id, FileData record = FileData()) {
    // The record comes by value, so the caller's own stays as it was and the filled copy is
    // returned. EXPECT is used because ASSERT works only in functions returning void; if the open
    // fails, the link stays null and GetFileData answers false.
    KrDbDataLink* link = nullptr;
    EXPECT_EQ(krdbOpenObject(link, id, KrDb::kForRead), Korv::eOk);
    bool const filled = ZdxUtil::DataLink::GetFileData(link, record);
    if (link != nullptr) link->close();
    return {filled, record};
  }

  void Touch(int seconds) {
    auto const path = Project().Native("data/doors.csv");
    // Shifts the file's own time instead of writing the file again, so the change does not depend
    // on how fast the test runs or how finely the file system keeps time.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
  }

  KrDbDatabase* drawing_ = nullptr;
  KrDbDataLinkManager* manager_ = nullptr;
};

TEST_F(DataLinkHandlers, AnUpdatedLinkIsLoadedAndOneWhoseFileChangedSinceNeedsReload) {
  KrDbObjectId const link = Link(L"Doors");
  ASSERT_EQ(ZdxUtil::DataLink::UpdateDataLink(link, KrDb::kUpdateDirectionSourceToData, KrDb::kUpdateOptionNone),
            Korv::eOk);
  auto const [filled, record] = Record(link);
  ASSERT_TRUE(filled);
  EXPECT_EQ(record.FileType(), Attachment::FileType::DataLink);
  EXPECT_EQ(record.FileDataStatus(), FileDataStatus::Loaded);
  EXPECT_EQ(record.DisplayName(), L"Doors");
  EXPECT_EQ(record.FullFileName(), Project().Host("data/doors.csv"));
  EXPECT_EQ(record.MostRecent(), FileData::kMostRecentInMemory);
  EXPECT_TRUE(record.InMemory());

  // The link still holds the time from its update while the file is now 5 seconds later, so the
  // two differ. The next update records the new time and the link reads as loaded again.
  Touch(5);
  EXPECT_EQ(Record(link).second.FileDataStatus(), FileDataStatus::NeedsReload);
  ASSERT_EQ(ZdxUtil::DataLink::UpdateDataLink(link, KrDb::kUpdateDirectionSourceToData, KrDb::kUpdateOptionNone),
            Korv::eOk);
  EXPECT_EQ(Record(link).second.FileDataStatus(), FileDataStatus::Loaded);
}

TEST_F(DataLinkHandlers, TheSourceDateDecidesOnlyWhenItIsA64BitInteger) {
  CFileStatus file;
  ASSERT_TRUE(KrUt::GetFileStatus(Project().Host("data/doors.csv"), file));
  struct Case {
    const char* what;
    KrValue date;
    FileDataStatus::Value status;
  };
  // Only a 64-bit value that differs asks for a reload. The 32-bit 7 differs from the file's time
  // as well, but it cannot be read as a 64-bit integer and so is ignored like a missing date.
  Case const cases[] = {
      {"the file's time", KrValue(std::int64_t{file.lastWriteTime}), FileDataStatus::Loaded},
      {"a second before", KrValue(std::int64_t{file.lastWriteTime - 1}), FileDataStatus::NeedsReload},
      {"none", KrValue(), FileDataStatus::Loaded},
      {"a text", KrValue(L"2026-01-01"), FileDataStatus::Loaded},
      {"a 32-bit integer", KrValue(std::int32_t{7}), FileDataStatus::Loaded},
      {"a real", KrValue(1.5), FileDataStatus::Loaded},
  };
  int n = 0;
  for (Case const& c : cases) {
    // The counter gives each link a name of its own, L1 to L6, in the one manager they share.
    KrDbObjectId const link = Link((L"L" + std::to_wstring(++n)).c_str());
    Change(link, [&](KrDbDataLink& opened) { opened.setCustomData(KrDbDataLink::kSourceDateKey, &c.date); });
    EXPECT_EQ(Record(link).second.FileDataStatus(), c.status) << c.what;
  }
}

TEST_F(DataLinkHandlers, SourcesThatAreMissingUnresolvedOrUnshownSetTheirStatus) {
  // The link has a table, but the source lookup comes first, so the missing file decides the
  // status.
  EXPECT_EQ(Record(Link(L"Missing", L"..\\data\\gone.csv")).second.FileDataStatus(), FileDataStatus::NotFound);
  auto const [filled, unresolved] = Record(Link(L"NoSource", L""));
  // An unresolved source does not make the call fail: the status is set, the name step follows and
  // the answer is true.
  EXPECT_TRUE(filled);
  EXPECT_EQ(unresolved.FileDataStatus(), FileDataStatus::Unresolved);
  EXPECT_EQ(unresolved.FullFileName(), L"");

  // Shown only by linked table data of its own: unreferenced, and a finer
  // stored status stays.
  KrDbObjectId const extract = Link(L"Extract", L"..\\data\\doors.csv", false);
  KrDbObjectId data;
  {
    KrDbDictionary* named = nullptr;
    ASSERT_EQ(drawing_->getNamedObjectsDictionary(named, KrDb::kForWrite), Korv::eOk);
    auto* const linked = new KrDbLinkedTableData;
    linked->setSize(1, 1);
    ASSERT_EQ(named->setAt(L"EXTRACT", linked, data), Korv::eOk);
    // Once setAt has placed the object in the drawing it is closed, not deleted, since the drawing
    // owns it from then on.
    linked->close();
    named->close();
  }
  // The link now has one target, and that one is linked table data, so the count is 1 less 1,
  // which is 0.
  ASSERT_EQ(LinkTarget(data, KrCellRange{0, 0, 0, 0}, extract), Korv::eOk);
  EXPECT_EQ(ZdxUtil::DataLink::ReferenceCount(nullptr), 0);
  EXPECT_EQ(Record(extract).second.FileDataStatus(), FileDataStatus::Unreferenced);
  FileData stored;
  stored.SetFileDataStatus(FileDataStatus::UnreferencedInUnresolvedTree);
  EXPECT_EQ(Record(extract, stored).second.FileDataStatus(), FileDataStatus::UnreferencedInUnresolvedTree);

  // A target id that names nothing any more does not count either.
  KrDbObjectId const table = AddTable(*drawing_, 2, 2);
  // With a real table added there are two targets, of which one counts. The link was never updated
  // and has no recorded date, so it reads as loaded.
  ASSERT_EQ(LinkTarget(table, KrCellRange{0, 0, 0, 0}, extract), Korv::eOk);
  EXPECT_EQ(Record(extract).second.FileDataStatus(), FileDataStatus::Loaded);
  // This makes three targets: the linked table data, the table and an id with no object behind it.
  // Two are taken off, which leaves the 1 expected below.
  Change(extract, [](KrDbDataLink& opened) { opened.addTarget(KrDbObjectId::fromValue(0xFFFFFFFFFFull)); });
  KrDbDataLink* opened = nullptr;
  ASSERT_EQ(krdbOpenObject(opened, extract, KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(ZdxUtil::DataLink::ReferenceCount(opened), 1);
  opened->close();
}

TEST_F(DataLinkHandlers, ALinkWithoutANameGetsItsStatusButNoNames) {
  KrDbObjectId const link = Link(L"Doors");
  // The link was made with a name and loses it only now; its table and file remain, so the status
  // can still be worked out.
  Change(link, [](KrDbDataLink& opened) { opened.setName(L""); });
  FileData record;
  record.SetDisplayName(L"before");
  // GetFileStatus sets the status before it looks at the name and stops there, so the display
  // name, the full name and the memory state keep what they held before.
  auto const [filled, after] = Record(link, record);
  EXPECT_FALSE(filled);
  EXPECT_EQ(after.FileDataStatus(), FileDataStatus::Loaded);
  EXPECT_EQ(after.DisplayName(), L"before");
  EXPECT_EQ(after.FullFileName(), L"");
  EXPECT_FALSE(after.GetFileDataInfo().mostRecent.is_initialized());
  EXPECT_FALSE(ZdxUtil::DataLink::GetFileData(nullptr, record));
}

TEST_F(DataLinkHandlers, AdaptersAndOptionsDecideTypeAndWhetherListsShowALink) {
  struct Case {
    const wchar_t* adapter;
    bool anonymous;
    Attachment::FileType::Enum type;
    bool included;
  };
  // The second and third rows are both anonymous and differ only in the adapter: the
  // data-extraction link is listed, the spreadsheet link is not. The last row shows that a
  // spreadsheet link without the option is listed.
  Case const cases[] = {
      {L"tellwick.korvan.dataextraction.dxdatalinkadapter", false, Attachment::FileType::DataExtractionLink, true},
      {ZdxUtil::DataLink::kDataExtractionAdapterId, true, Attachment::FileType::DataExtractionLink, true},
      {KrDbDataLink::kSpreadsheetAdapterId, true, Attachment::FileType::DataLink, false},
      {KrDbDataLink::kSpreadsheetAdapterId, false, Attachment::FileType::DataLink, true},
  };
  std::vector<KrDbObjectId> shown;
  int n = 0;
  for (Case const& c : cases) {
    KrDbObjectId const link = Link((L"L" + std::to_wstring(++n)).c_str());
    Change(link, [&](KrDbDataLink& opened) {
      opened.setDataAdapterId(c.adapter);
      opened.setOption(c.anonymous ? KrDb::kDataLinkOptionAnonymous : KrDb::kDataLinkOptionNone);
    });
    EXPECT_EQ(Record(link).second.FileType(), c.type);
    KrDbDataLink* opened = nullptr;
    ASSERT_EQ(krdbOpenObject(opened, link, KrDb::kForRead), Korv::eOk);
    EXPECT_EQ(ZdxUtil::DataLink::IsIncludedDataLink(opened), c.included);
    opened->close();
    // Collected in the order the links are made, so the comparison at the end checks the order of
    // the list as well as its members.
    if (c.included) shown.push_back(link);
  }
  std::vector<KrDbObjectId> listed;
  for (FileData const& record : ZdxUtil::DataLink::CollectDataLinks(drawing_)) {
    listed.push_back(record.KrdbObjectId());
    // Each link has a table and an existing file but no recorded date, which reads as loaded.
    EXPECT_EQ(record.FileDataStatus(), FileDataStatus::Loaded);
  }
  EXPECT_EQ(listed, shown);
  EXPECT_TRUE(ZdxUtil::DataLink::CollectDataLinks(nullptr).empty());
  EXPECT_FALSE(ZdxUtil::DataLink::IsIncludedDataLink(nullptr));
  EXPECT_FALSE(ZdxUtil::DataLink::IsDataExtraction(nullptr));
}

TEST_F(DataLinkHandlers, PathsAndNamesGoThroughTheLink) {
  KrDbObjectId const link = Link(L"Doors");
  std::wstring path = L"untouched";
  EXPECT_EQ(ZdxUtil::DataLink::GetSavedFilePath(link, path), Korv::eOk);
  EXPECT_EQ(path, L"..\\data\\doors.csv");
  EXPECT_EQ(ZdxUtil::DataLink::GetFilePath(link, path), Korv::eOk);
  EXPECT_EQ(path, Project().Host("data/doors.csv"));

  // An absolute saved path: the full path is all the link keeps.
  Project().WriteText("other/doors.csv", "x\n");
  std::wstring const other = Project().Host("other/doors.csv");
  // The saved path is rooted, so SetFilePath stops after the full path, and the same text comes
  // back as the saved path.
  EXPECT_EQ(ZdxUtil::DataLink::SetFilePath(link, other, other), Korv::eOk);
  EXPECT_EQ(ZdxUtil::DataLink::GetSavedFilePath(link, path), Korv::eOk);
  EXPECT_EQ(path, other);
  // A relative one is kept as the saved path, the file found through it.
  EXPECT_EQ(ZdxUtil::DataLink::SetFilePath(link, L"..\\other\\doors.csv", other), Korv::eOk);
  EXPECT_EQ(ZdxUtil::DataLink::GetSavedFilePath(link, path), Korv::eOk);
  EXPECT_EQ(path, L"..\\other\\doors.csv");
  EXPECT_EQ(ZdxUtil::DataLink::GetFilePath(link, path), Korv::eOk);
  EXPECT_EQ(path, other);

  EXPECT_EQ(ZdxUtil::DataLink::SetName(link, L"Door schedule"), Korv::eOk);
  EXPECT_EQ(Record(link).second.DisplayName(), L"Door schedule");
  path = L"untouched";
  // The open fails for a null id before the path is written, so the text set above must still be
  // there at the end.
  EXPECT_EQ(ZdxUtil::DataLink::GetFilePath(KrDbObjectId(), path), Korv::eNullObjectId);
  // The model space is a real object but not a data link, so the status of the failed open comes
  // back and nothing is renamed.
  EXPECT_EQ(ZdxUtil::DataLink::SetName(drawing_->modelSpaceId(), L"x"), Korv::eNotThatKindOfClass);
  EXPECT_EQ(path, L"untouched");
}

TEST_F(DataLinkHandlers, DetachUnlinksTheTablesAndErasesTheLinkOfTheWorkingDrawingOnly) {
  KrDbObjectId const link = Link(L"Doors", L"..\\data\\doors.csv", false);
  KrDbObjectId const table = AddTable(*drawing_, 3, 2);
  // Two separate ranges of one table show the same link, in rows 0 and 2, with row 1 left free
  // between them. A detach that stopped at the first range would be caught by the check for linked
  // ranges below.
  ASSERT_EQ(LinkTarget(table, KrCellRange{0, 0, 0, 1}, link), Korv::eOk);
  ASSERT_EQ(LinkTarget(table, KrCellRange{2, 0, 2, 1}, link), Korv::eOk);
  ASSERT_EQ(Update(link), Korv::eOk);

  KrDbDatabase other;
  KrDbObjectId foreign;
  // The file x.csv need not exist: the detach compares databases before it looks at the link at
  // all.
  ASSERT_EQ(other.getDataLinkManager()->createDataLink(nullptr, L"F", L"", L"x.csv", L"", L"", foreign), Korv::eOk);
  EXPECT_EQ(ZdxUtil::DataLink::DetachDataLink(foreign), Korv::eWrongDatabase);
  // The refusal comes before any change, so the other database still has its link.
  EXPECT_TRUE(other.getDataLinkManager()->hasDataLink(foreign));
  EXPECT_EQ(ZdxUtil::DataLink::DetachDataLink(KrDbObjectId()), Korv::eNullObjectId);

  EXPECT_EQ(ZdxUtil::DataLink::DetachDataLink(link), Korv::eOk);
  EXPECT_FALSE(manager_->hasDataLink(link));
  // Leaving the manager and being erased are two steps of the detach, so each is checked for
  // itself.
  EXPECT_TRUE(link.isErased());
  KrDbTable* opened = nullptr;
  ASSERT_EQ(krdbOpenObject(opened, table, KrDb::kForRead), Korv::eOk);
  EXPECT_TRUE(opened->content()->linkedRanges().empty());
  opened->close();
  // Each range shows the source from its first cell; the cells keep it.
  EXPECT_EQ(Cells(table), L"Mark|Width/|/Mark|Width");
}

// The change monitor's manager reactor binds to the host's manager.
class HeardManagerReactor : public Events::DataLinkManagerReactor {
 public:
  // Keeps the ids in the order they are reported, so a repeated report would show up as a second
  // entry.
  void dataLinkAdded(KrDbDataLinkManager*, KrDbObjectId id) override { added.push_back(id); }
  std::vector<KrDbObjectId> added;
};

TEST_F(DataLinkHandlers, TheChangeMonitorsManagerReactorAttachesToTheManager) {
  HeardManagerReactor reactor;
  // The reactor must be in place before the link is made, or its creation would go unheard.
  ASSERT_EQ(manager_->addReactor(&reactor), Korv::eOk);
  KrDbObjectId const link = Link(L"Doors", L"..\\data\\doors.csv", false);
  EXPECT_EQ(reactor.added, std::vector<KrDbObjectId>{link});
  // The reactor is a local of this test and the manager was given its address, so it is taken off
  // before it goes out of scope.
  EXPECT_EQ(manager_->removeReactor(&reactor), Korv::eOk);
}

}  // namespace
