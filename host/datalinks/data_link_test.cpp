// Data links in a drawing: updating tables from real files both ways,
// what a bad source leaves behind (nothing changed), source paths, the
// manager and what its reactors hear, filing, and undo.

#include "host/datalinks/data_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/datalinks/data_link_manager.h"
#include "host/datalinks/data_link_manager_reactor.h"
#include "host/datalinks/table.h"
#include "host/datalinks/testing/data_link_fixture.h"
#include "host/datalinks/testing/workbook_builder.h"
#include "host/db/dictionary.h"
#include "host/db/dwg_filer.h"
#include "host/db/entity.h"
#include "host/db/undo_controller.h"
#include "host/util/file_status.h"
#include "host/testing/no_open_objects.h"
#include "host/util/path.h"
#include "host/util/strings.h"

namespace {

using namespace Korv::DataLinks::Testing;

// A drawing saved on disk with a CSV beside it, so that relative source paths have a folder to
// start from.
class DataLinks : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    folder_.MakeFolder("plans");
    // Saving gives the drawing its folder, plans, from which ..\data\doors.csv leads to
    // data\doors.csv. An unsaved drawing could not resolve such a path.
    ASSERT_EQ(drawing_.saveAs(folder_.Host(L"plans\\a101.dwg").c_str()), Korv::eOk);
    folder_.Write("data/doors.csv", "Mark,Width\nD1,900\nD2,1000\n");
    // The database owns the manager, so this pointer is good for as long as drawing_ lives and is
    // not deleted here.
    manager_ = drawing_.getDataLinkManager();
  }

  // Adds a link with the default adapter. Names must differ within a test, since createDataLink
  // refuses a taken one; a failure is recorded and the test goes on with a null id.
  KrDbObjectId Link(const wchar_t* name, const wchar_t* path, const wchar_t* sheet = L"", const wchar_t* range = L"") {
    KrDbObjectId id;
    EXPECT_EQ(manager_->createDataLink(nullptr, name, L"", path, sheet, range, id), Korv::eOk);
    return id;
  }

  // Declared before drawing_ so that the folder is destroyed after it and outlives the drawing
  // that was saved there.
  Korv::Platform::Testing::ScratchFolder folder_;
  KrDbDatabase drawing_;
  KrDbDataLinkManager* manager_ = nullptr;
};

TEST_F(DataLinks, UpdateFillsTheLinkedCellsAndRecordsTheFilesDate) {
  KrDbObjectId const link = Link(L"Doors", L"..\\data\\doors.csv");
  // Larger than the source on purpose: the CSV has 3 rows of 2 cells, the table 4 rows of 3. What
  // lies outside the link must keep its own text.
  KrDbObjectId const table = AddTable(drawing_, 4, 3);
  // A heading row of the table's own above the linked cells.
  {
    KrDbTable* opened = nullptr;
    ASSERT_EQ(krdbOpenObject(opened, table, KrDb::kForWrite), Korv::eOk);
    opened->setTextString(0, 0, L"Door schedule");
    opened->close();
  }
  // The range is given as top, left, bottom, right, counted from 0 and inclusive: rows 1 to 3,
  // columns 0 and 1.
  ASSERT_EQ(LinkTarget(table, KrCellRange{1, 0, 3, 1}, link), Korv::eOk);
  std::wstring why;
  ASSERT_EQ(Update(link, KrDb::kUpdateDirectionSourceToData, &why), Korv::eOk) << Util::MakeNarrowString(why);
  // Cells joins columns with | and rows with /. The heading in row 0 is untouched and the third
  // column stays empty in each row.
  EXPECT_EQ(Cells(table), L"Door schedule||/Mark|Width|/D1|900|/D2|1000|");

  CFileStatus file;
  ASSERT_TRUE(KrUt::GetFileStatus(folder_.Host(L"data\\doors.csv"), file));
  std::int64_t date = 0;
  ASSERT_TRUE(CustomData(link).get(date));
  // The update leaves the source file's last write time on the link as its custom data, in the
  // same units the file status uses.
  EXPECT_EQ(date, file.lastWriteTime);
  std::int32_t narrow = 0;
  EXPECT_FALSE(CustomData(link).get(narrow));  // a 64-bit integer, not any number
}

TEST_F(DataLinks, ABadSourceOrTargetChangesNothingAndSaysWhy) {
  // A folder whose name ends in .csv: the path exists, yet it must be reported as no such file.
  folder_.MakeFolder("data/folder.csv");
  folder_.Write("data/notes.txt", "a\n");
  folder_.Write("data/broken.csv", "\"open\n");
  folder_.Write("data/fake.xlsx", "not a zip");
  // A sound workbook whose only sheet is "Doors", so that asking for "Windows" fails on the sheet
  // and not on the file.
  std::ofstream(folder_.Native("data/doors.xlsx"), std::ios::binary) << Workbook({{"Doors", {{"a"}}}});
  struct Case {
    const wchar_t* path;
    const wchar_t* sheet;
    const wchar_t* range;
    Korv::ErrorStatus status;
    const wchar_t* cause;
  };
  // Each case gives the status expected and a piece of the message, which is searched for and not
  // compared whole. The last range is a full worksheet, 16384 columns by 1048576 rows, about 17
  // thousand million cells, so it is refused although the CSV itself is tiny.
  Case const cases[] = {
      {L"", L"", L"", Korv::eDataLinkSourceUnresolved, L"has no source file"},
      {L"https://example.invalid/doors.csv", L"", L"", Korv::eDataLinkSourceUnresolved, L"no local file"},
      {L"..\\data\\missing.csv", L"", L"", Korv::eDataLinkSourceNotFound, L"missing.csv: no such file"},
      {L"..\\data\\folder.csv", L"", L"", Korv::eDataLinkSourceNotFound, L"folder.csv: no such file"},
      {L"..\\data\\notes.txt", L"", L"", Korv::eDataLinkNotASpreadsheet, L"notes.txt: not a .xlsx or .csv file"},
      {L"..\\data\\broken.csv", L"", L"", Korv::eDataLinkNotASpreadsheet, L"broken.csv: line 1"},
      {L"..\\data\\fake.xlsx", L"", L"", Korv::eDataLinkNotASpreadsheet, L"fake.xlsx: not a workbook package"},
      {L"..\\data\\doors.xlsx", L"Windows", L"", Korv::eDataLinkSheetNotFound, L"no sheet \"Windows\""},
      {L"..\\data\\doors.csv", L"", L"A1:XFD1048576", Korv::eDataLinkSourceTooLarge, L"holds more than"},
  };
  int n = 0;
  for (Case const& c : cases) {
    // Numbered names, L1 and up, because all the links stay in the one drawing and a repeated name
    // would be refused.
    std::wstring const name = L"L" + std::to_wstring(++n);
    KrDbObjectId const link = Link(name.c_str(), c.path, c.sheet, c.range);
    KrDbObjectId const table = AddTable(drawing_, 1, 1);
    ASSERT_EQ(LinkTarget(table, KrCellRange{0, 0, 0, 0}, link), Korv::eOk);
    {
      KrDbTable* opened = nullptr;
      ASSERT_EQ(krdbOpenObject(opened, table, KrDb::kForWrite), Korv::eOk);
      // Written after the table is linked, so any fill by the failing update would replace it.
      opened->setTextString(0, 0, L"kept");
      opened->close();
    }
    std::wstring why;
    EXPECT_EQ(Update(link, KrDb::kUpdateDirectionSourceToData, &why), c.status) << Util::MakeNarrowString(c.path);
    EXPECT_NE(why.find(c.cause), std::wstring::npos) << Util::MakeNarrowString(c.path) << ": " << Util::MakeNarrowString(why);
    EXPECT_EQ(Cells(table), L"kept");
    // No date may be recorded either, or the link would seem to have been read.
    EXPECT_TRUE(CustomData(link).isEmpty());
    // Nor can the table's data go back there; a range too large to read
    // is only where writing starts.
    Korv::ErrorStatus const back = c.status == Korv::eDataLinkSourceTooLarge ? Korv::eOk : c.status;
    // In the too-large case this really writes, putting "kept" into doors.csv from A1 on. The part
    // below does not depend on the file's old cells, since its update has to fail before filling
    // anything.
    EXPECT_EQ(Update(link, KrDb::kUpdateDirectionDataToSource), back) << Util::MakeNarrowString(c.path);
  }
  // A target that is no table: nothing is filled, not even the table.
  KrDbObjectId const link = Link(L"Mixed", L"..\\data\\doors.csv");
  // Three rows of two cells, enough for the whole CSV, so the table alone would be filled without
  // trouble.
  KrDbObjectId const table = AddTable(drawing_, 3, 2);
  ASSERT_EQ(LinkTarget(table, KrCellRange{0, 0, 2, 1}, link), Korv::eOk);
  KrDbBlockTableRecord* space = nullptr;
  ASSERT_EQ(krdbOpenObject(space, drawing_.modelSpaceId(), KrDb::kForWrite), Korv::eOk);
  KrDbObjectId entity;
  auto* const plain = new KrDbEntity;
  // Model space takes the entity and sets its id, which the link then gets as a target. Both are
  // closed before the update.
  space->appendKrDbEntity(entity, plain);
  plain->close();
  space->close();
  KrDbDataLink* opened = nullptr;
  ASSERT_EQ(krdbOpenObject(opened, link, KrDb::kForWrite), Korv::eOk);
  // The unsuitable target joins a table that is fit to be filled. For the table to stay empty, the
  // targets have to be checked before the first cell is written.
  opened->addTarget(entity);
  opened->close();
  EXPECT_EQ(Update(link), Korv::eNotThatKindOfClass);
  // Three rows of two empty cells: each row shows as a single |.
  EXPECT_EQ(Cells(table), L"|/|/|");
  EXPECT_TRUE(CustomData(link).isEmpty());
}

TEST_F(DataLinks, DataToSourceWritesTheLinkedCellsIntoTheFile) {
  std::ofstream(folder_.Native("data/doors.xlsx"), std::ios::binary)
      << Workbook({{"Doors", {{"Mark", "Width"}, {"D1", "900"}}}});
  // The same steps run for both file kinds. The links are named after the extension, .csv and
  // .xlsx, which keeps the names apart.
  for (const wchar_t* file : {L"..\\data\\doors.csv", L"..\\data\\doors.xlsx"}) {
    // A1:B2 leaves the CSV's third row, D2, outside the link; that row shows whether writing back
    // spares what the link does not cover.
    KrDbObjectId const link = Link(Util::Path::GetExtension(file).c_str(), file, L"", L"A1:B2");
    KrDbObjectId const table = AddTable(drawing_, 2, 2);
    ASSERT_EQ(LinkTarget(table, KrCellRange{0, 0, 1, 1}, link), Korv::eOk);
    // Filled from the file first, so that the edit below is the only difference when the cells go
    // back.
    ASSERT_EQ(Update(link), Korv::eOk);
    KrDbTable* opened = nullptr;
    ASSERT_EQ(krdbOpenObject(opened, table, KrDb::kForWrite), Korv::eOk);
    // Row 1, column 1 is B2 in the file: the width of D1 changes from 900 to 950.
    opened->setTextString(1, 1, L"950");
    opened->close();
    std::wstring why;
    ASSERT_EQ(Update(link, KrDb::kUpdateDirectionDataToSource, &why), Korv::eOk) << Util::MakeNarrowString(why);
    // Read back through a second link.
    KrDbObjectId const check = Link((std::wstring(file) + L" check").c_str(), file, L"", L"A1:B3");
    KrDbObjectId const other = AddTable(drawing_, 3, 2);
    ASSERT_EQ(LinkTarget(other, KrCellRange{0, 0, 2, 1}, check), Korv::eOk);
    ASSERT_EQ(Update(check), Korv::eOk);
    // The check link reads one row more than was written. In the CSV that is D2, which must have
    // survived; the workbook has only two rows, so its third comes back as empty cells.
    EXPECT_EQ(Cells(other), std::wstring(L"Mark|Width/D1|950/") + (std::wstring_view(file).ends_with(L".csv") ? L"D2|1000" : L"|"));
    CFileStatus status;
    ASSERT_TRUE(KrUt::GetFileStatus(folder_.Host(std::wstring(L"data\\") + Util::Path::GetFileName(file)), status));
    std::int64_t date = 0;
    ASSERT_TRUE(CustomData(link).get(date));
    // The recorded date is the file's time after the writing, so the link does not look older than
    // the source it has just written itself.
    EXPECT_EQ(date, status.lastWriteTime);
  }
}

TEST_F(DataLinks, UndoTakesAnUpdateBackAndRedoBringsItAgain) {
  KrDbObjectId const link = Link(L"Doors", L"..\\data\\doors.csv");
  KrDbObjectId const table = AddTable(drawing_, 3, 2);
  ASSERT_EQ(LinkTarget(table, KrCellRange{0, 0, 2, 1}, link), Korv::eOk);
  KrDbUndoController& undo = *drawing_.undoController();
  // Only the update is inside the group. The link and the table were made before it, so a single
  // undo leaves them in place and empties just the cells.
  undo.beginUndoGroup();
  ASSERT_EQ(Update(link), Korv::eOk);
  undo.endUndoGroup();
  ASSERT_EQ(undo.undo(), Korv::eOk);
  EXPECT_EQ(Cells(table), L"|/|/|");
  // The recorded date has to go back together with the cells; otherwise the link would claim a
  // source that the table no longer shows.
  EXPECT_TRUE(CustomData(link).isEmpty());
  ASSERT_EQ(undo.redo(), Korv::eOk);
  EXPECT_EQ(Cells(table), L"Mark|Width/D1|900/D2|1000");
  EXPECT_FALSE(CustomData(link).isEmpty());
}

TEST_F(DataLinks, SourceFilesResolveAgainstTheDrawingAndRepathKeepsWhatItIsTold) {
  KrDbObjectId const link = Link(L"Doors", L"..\\data\\doors.csv");
  KrDbDataLink* opened = nullptr;
  // Kept open for write through all the calls below, as repathing changes the link.
  ASSERT_EQ(krdbOpenObject(opened, link, KrDb::kForWrite), Korv::eOk);
  std::vector<std::wstring> files;
  EXPECT_EQ(opened->getSourceFiles(KrDb::kDataLinkSourceFile, files), Korv::eOk);
  // The same link gives two answers: the source file as a full path worked out from the drawing's
  // folder, and the saved one exactly as it was entered.
  EXPECT_EQ(files, std::vector<std::wstring>{folder_.Host(L"data\\doors.csv")});
  EXPECT_EQ(opened->getSourceFiles(KrDb::kDataLinkSavedSourceFile, files), Korv::eOk);
  EXPECT_EQ(files, std::vector<std::wstring>{L"..\\data\\doors.csv"});
  // 3 is no context the link knows and must be refused, not treated as some default.
  EXPECT_EQ(opened->getSourceFiles(static_cast<KrDb::DataLinkGetSourceContext>(3), files), Korv::eInvalidInput);

  // The path is given relative but stored in full, starting from the drawing's folder. The file
  // need not exist: gone.csv is accepted here and missed only when the source is asked for.
  EXPECT_EQ(opened->repathSourceFiles(L"..\\data\\gone.csv", KrDb::kPathFull), Korv::eOk);
  EXPECT_EQ(opened->sourcePath(), folder_.Host(L"data\\gone.csv"));
  EXPECT_EQ(opened->getSourceFiles(KrDb::kDataLinkSourceFile, files), Korv::eDataLinkSourceNotFound);
  // The full path is still filled in when the file isn't there, so a caller can say which file was
  // looked for.
  EXPECT_EQ(files, std::vector<std::wstring>{folder_.Host(L"data\\gone.csv")});
  EXPECT_EQ(opened->repathSourceFiles(L"..\\data\\doors.csv", KrDb::kPathRelative), Korv::eOk);
  // With the relative option the stored path stays relative to the drawing.
  EXPECT_EQ(opened->sourcePath(), L"..\\data\\doors.csv");
  for (KrDb::PathOption const bad : {static_cast<KrDb::PathOption>(1), static_cast<KrDb::PathOption>(3)}) {
    EXPECT_EQ(opened->repathSourceFiles(L"x.csv", bad), Korv::eInvalidInput);
  }
  EXPECT_EQ(opened->repathSourceFiles(L"", KrDb::kPathFull), Korv::eInvalidInput);
  opened->close();

  // A relative path in a drawing never saved names no file.
  KrDbDatabase unsaved;
  KrDbObjectId id;
  ASSERT_EQ(unsaved.getDataLinkManager()->createDataLink(nullptr, L"X", L"", L"doors.csv", L"", L"", id), Korv::eOk);
  ASSERT_EQ(krdbOpenObject(opened, id, KrDb::kForRead), Korv::eOk);
  // Unresolved differs from not found: with no folder to start from there is no path to name, so
  // the list is empty, whereas a missing file is listed.
  EXPECT_EQ(opened->getSourceFiles(KrDb::kDataLinkSourceFile, files), Korv::eDataLinkSourceUnresolved);
  EXPECT_TRUE(files.empty());
  opened->close();
}

// Writes down what the manager's reactors hear, by link name.
class ManagerLog : public KrDbDataLinkManagerReactor {
 public:
  std::vector<std::wstring> heard;
  void dataLinkAdded(KrDbDataLinkManager*, KrDbObjectId id) override { Add(L"added ", id); }
  void dataLinkErased(KrDbDataLinkManager*, KrDbObjectId id) override { Add(L"erased ", id); }
  void dataLinkModified(KrDbDataLinkManager*, KrDbObjectId id) override { Add(L"modified ", id); }

 private:
  // Opens the link from inside the notification to get its name. ASSERT_EQ returns only from Add,
  // so a link that cannot be opened fails the test and leaves its entry out of the list.
  void Add(const wchar_t* what, KrDbObjectId id) {
    // The link is closed while the reactors are told: they may read it.
    KrDbDataLink* link = nullptr;
    ASSERT_EQ(krdbOpenObject(link, id, KrDb::kForRead, true), Korv::eOk);
    heard.push_back(what + link->name());
    link->close();
  }
};

TEST_F(DataLinks, TheManagerKeepsNamesUniqueAndTellsItsReactorsOfEveryChangeUndoIncluded) {
  ManagerLog log;
  // Added before the first link is made, so the list below starts with the creation of Doors.
  ASSERT_EQ(manager_->addReactor(&log), Korv::eOk);
  KrDbUndoController& undo = *drawing_.undoController();
  // Creation, update and removal each get a group of their own, so each undo() below takes back
  // exactly one of them.
  undo.beginUndoGroup();
  KrDbObjectId const doors = Link(L"Doors", L"..\\data\\doors.csv");
  undo.endUndoGroup();
  KrDbObjectId id;
  // Three refusals: a name that differs only in case, an empty name on a link that is not
  // anonymous, and a range without a valid row. None may leave a link or a notification behind.
  EXPECT_EQ(manager_->createDataLink(nullptr, L"DOORS", L"", L"x.csv", L"", L"", id), Korv::eDuplicateKey);
  EXPECT_EQ(manager_->createDataLink(nullptr, L"", L"", L"x.csv", L"", L"", id), Korv::eInvalidKey);
  EXPECT_EQ(manager_->createDataLink(nullptr, L"Bad", L"", L"x.csv", L"", L"A0", id), Korv::eInvalidInput);
  // Anonymous links may share a name.
  for (int i = 0; i < 2; ++i) {
    // Plain new is right here because addDataLink hands the link to the drawing when it succeeds.
    auto* anonymous = new KrDbDataLink;
    anonymous->setName(L"Extract");
    anonymous->setOption(KrDb::kDataLinkOptionAnonymous);
    ASSERT_EQ(manager_->addDataLink(anonymous, id), Korv::eOk);
  }
  // Doors and the two links called Extract, which the dictionary keeps under different keys.
  EXPECT_EQ(manager_->dataLinkCount(), 3);
  EXPECT_EQ(manager_->getDataLink(L"doors", id), Korv::eOk);
  EXPECT_EQ(id, doors);

  undo.beginUndoGroup();
  ASSERT_EQ(Update(doors), Korv::eOk);
  undo.endUndoGroup();
  undo.beginUndoGroup();
  ASSERT_EQ(manager_->removeDataLink(doors), Korv::eOk);
  undo.endUndoGroup();
  // The manager stopped holding the link at the first removal, so the second finds nothing to
  // remove.
  EXPECT_EQ(manager_->removeDataLink(doors), Korv::eKeyNotFound);
  // Five entries for five successful changes, with nothing from the refused calls. Update counts
  // as a single modification.
  EXPECT_EQ(log.heard, (std::vector<std::wstring>{L"added Doors", L"added Extract", L"added Extract", L"modified Doors",
                                                  L"erased Doors"}));
  log.heard.clear();
  ASSERT_EQ(undo.undo(), Korv::eOk);  // the removal
  ASSERT_EQ(undo.undo(), Korv::eOk);  // the update
  // Undoing a removal is heard as "added", because reactors are told how the set of held links
  // changed and not which call changed it.
  EXPECT_EQ(log.heard, (std::vector<std::wstring>{L"added Doors", L"modified Doors"}));
  log.heard.clear();
  ASSERT_EQ(undo.redo(), Korv::eOk);
  ASSERT_EQ(undo.redo(), Korv::eOk);
  // Redo replays in the original order, the update first and then the removal.
  EXPECT_EQ(log.heard, (std::vector<std::wstring>{L"modified Doors", L"erased Doors"}));
  // Needed before the end of the test: log is a local, while the drawing and its manager live on
  // in the fixture.
  EXPECT_EQ(manager_->removeReactor(&log), Korv::eOk);
  EXPECT_EQ(manager_->removeReactor(&log), Korv::eKeyNotFound);
}

TEST_F(DataLinks, LinksAndTablesFileWhatTheyHoldAndRefuseATruncatedRecord) {
  // Sheet, range and source are all filled in, so the record of the link has something in each.
  KrDbObjectId const link = Link(L"Doors", L"..\\data\\doors.csv", L"Sheet", L"A1:B3");
  KrDbObjectId const table = AddTable(drawing_, 3, 2);
  ASSERT_EQ(LinkTarget(table, KrCellRange{0, 0, 2, 1}, link), Korv::eOk);
  ASSERT_EQ(Update(link), Korv::eOk);

  for (KrDbObjectId const id : {link, table}) {
    KrDbObject* object = nullptr;
    ASSERT_EQ(krdbOpenObject(object, id, KrDb::kForRead), Korv::eOk);
    KrDbMemoryFiler filer(KrDb::kCopyFiler);
    ASSERT_EQ(object->dwgOutFields(&filer), Korv::eOk);
    object->close();
    // A blank object of the same class, in no drawing, reads the record back. What it then writes
    // must have as many items as the original wrote.
    std::unique_ptr<KrDbObject> copy(KrDbObject::cast(object->isA()->create()));
    ASSERT_EQ(copy->dwgInFields(&filer), Korv::eOk);
    KrDbMemoryFiler again(KrDb::kCopyFiler);
    ASSERT_EQ(copy->dwgOutFields(&again), Korv::eOk);
    EXPECT_EQ(again.itemCount(), filer.itemCount());
    filer.rewind();

    // The same record without its last item: the object stays as it was.
    KrDbMemoryFiler cut(KrDb::kCopyFiler);
    // With one item missing the read fails only at the very end. An object that took over values
    // as it went along would have changed by then, so this asks that everything be read before
    // anything is kept.
    filer.copyItemsTo(cut, filer.itemCount() - 1);
    std::unique_ptr<KrDbObject> fresh(KrDbObject::cast(object->isA()->create()));
    KrDbMemoryFiler before(KrDb::kCopyFiler);
    fresh->dwgOutFields(&before);
    EXPECT_NE(fresh->dwgInFields(&cut), Korv::eOk);
    KrDbMemoryFiler after(KrDb::kCopyFiler);
    fresh->dwgOutFields(&after);
    // Measured by writing the object out before and after the failed read; the number of items
    // must agree.
    EXPECT_EQ(after.itemCount(), before.itemCount());
  }
}

TEST_F(DataLinks, ADrawingFileKeepsLinksTablesTargetsAndSourceDates) {
  KrDbObjectId const link = Link(L"Doors", L"..\\data\\doors.csv", L"", L"A1:B3");
  KrDbObjectId const table = AddTable(drawing_, 3, 2);
  ASSERT_EQ(LinkTarget(table, KrCellRange{0, 0, 2, 1}, link), Korv::eOk);
  ASSERT_EQ(Update(link), Korv::eOk);
  std::int64_t date = 0;
  ASSERT_TRUE(CustomData(link).get(date));
  ASSERT_EQ(drawing_.save(), Korv::eOk) << Util::MakeNarrowString(drawing_.lastFileError());

  KrDbDatabase read(false);
  ASSERT_EQ(read.readDwgFile(folder_.Host(L"plans\\a101.dwg").c_str()), Korv::eOk) << Util::MakeNarrowString(read.lastFileError());
  // This database's manager is made here, after the file was read, and finds the links in the
  // dictionary that came with it.
  KrDbObjectIdArray const links = read.getDataLinkManager()->getDataLinks();
  ASSERT_EQ(links.size(), 1u);
  KrDbDataLink* opened = nullptr;
  ASSERT_EQ(krdbOpenObject(opened, links.front(), KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(opened->name(), L"Doors");
  EXPECT_EQ(opened->rangeText(), L"A1:B3");
  KrDbObjectIdArray targets;
  ASSERT_EQ(opened->getTargets(targets), 1);
  opened->close();
  // The target id has to belong to the database read into, not to the drawing that was saved.
  EXPECT_EQ(targets.front().database(), &read);
  EXPECT_EQ(Cells(targets.front()), L"Mark|Width/D1|900/D2|1000");
  std::int64_t readDate = 0;
  ASSERT_TRUE(CustomData(links.front()).get(readDate));
  EXPECT_EQ(readDate, date);
  KrDbTable* readTable = nullptr;
  ASSERT_EQ(krdbOpenObject(readTable, targets.front(), KrDb::kForRead), Korv::eOk);
  ASSERT_EQ(readTable->content()->linkedRanges().size(), 1u);
  // The tie is checked from the table's side too: its linked range must name the link by its new
  // id.
  EXPECT_EQ(readTable->content()->linkedRanges().front().dataLink, links.front());
  readTable->close();
  // And the update works on what was read.
  EXPECT_EQ(Update(links.front()), Korv::eOk);
}

TEST(LinkedTableData, LinkedRangesDoNotOverlapAndTheIteratorWalksEveryCell) {
  KrDbLinkedTableData data;  // a new object: open for write
  ASSERT_EQ(data.setSize(3, 4), Korv::eOk);
  // Made-up ids, with no objects behind them: the linked data stores and compares ids here.
  KrDbObjectId const a = KrDbObjectId::fromValue(0x7001);
  KrDbObjectId const b = KrDbObjectId::fromValue(0x7002);
  // a takes rows 0 and 1 in columns 0 and 1. The next range shares the one cell (1, 1) with it,
  // which is enough to refuse it.
  EXPECT_EQ(data.setDataLink(KrCellRange{0, 0, 1, 1}, a), Korv::eOk);
  EXPECT_EQ(data.setDataLink(KrCellRange{1, 1, 2, 2}, b), Korv::eInvalidInput);  // overlaps
  // Three rows end at index 2, so a range reaching row 3 does not fit.
  EXPECT_EQ(data.setDataLink(KrCellRange{0, 3, 3, 3}, b), Korv::eInvalidInput);  // past the last row
  EXPECT_EQ(data.setDataLink(KrCellRange{2, 2, 2, 3}, b), Korv::eOk);
  // Cell (2, 0) is free, so it is the null id that is refused.
  EXPECT_EQ(data.setDataLink(KrCellRange{2, 0, 2, 0}, KrDbObjectId()), Korv::eInvalidInput);

  std::wstring walk;
  auto const iterator = data.getIterator();
  for (iterator->start(); !iterator->done(); iterator->step()) {
    KrCell cell;
    ASSERT_EQ(iterator->getCell(cell), Korv::eOk);
    KrDbObjectId id;
    walk += data.getDataLink(cell.row, cell.column, id) == Korv::eOk ? (id == a ? L'a' : L'b') : L'.';
  }
  // Row by row, four cells each: "aa..", "aa..", "..bb". Cells without a link show as dots, so the
  // iterator visits them as well.
  EXPECT_EQ(walk, L"aa..aa....bb");
  KrCell past;
  // After the last cell the iterator has no current cell, and asking for one is an error.
  EXPECT_EQ(iterator->getCell(past), Korv::eInvalidInput);

  KrCellRange range;
  ASSERT_EQ(data.getDataLinkRange(1, 0, range), Korv::eOk);
  EXPECT_EQ(range, (KrCellRange{0, 0, 1, 1}));
  // A linked range is removed whole or not at all: naming one of its cells does not match, while
  // the full range from getDataLinkRange does.
  EXPECT_EQ(data.removeDataLink(KrCellRange{0, 0, 0, 0}), Korv::eKeyNotFound);
  EXPECT_EQ(data.removeDataLink(range), Korv::eOk);
  EXPECT_FALSE(data.isLinked(0, 0));
  // Only rows 0 and 1 remain and b was on row 2, so its link is dropped. The range of a was
  // removed above, which leaves none.
  ASSERT_EQ(data.setSize(2, 4), Korv::eOk);  // b's range no longer fits
  EXPECT_TRUE(data.linkedRanges().empty());
  EXPECT_EQ(data.setSize(-1, 2), Korv::eInvalidInput);
}

}  // namespace
