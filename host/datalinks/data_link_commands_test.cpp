// The data-link commands: each is one step for undo and redo, and one that
// fails changes nothing.

#include "host/datalinks/data_link_commands.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/app/session.h"
#include "host/app/test_support.h"
#include "host/datalinks/data_link_manager.h"
#include "host/datalinks/data_link_manager_reactor.h"
#include "host/datalinks/testing/data_link_fixture.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/testing/no_open_objects.h"
#include "host/util/strings.h"
#include "host/xref/testing/project_builder.h"

namespace {

using Korv::App::CommandLine;
using Korv::App::CommandProcessor;
using Korv::DataLinks::Testing::Cells;

// Notes only the kind of each notification, not the id, so a test can compare how many a command
// caused and in which order.
class ManagerLog : public KrDbDataLinkManagerReactor {
 public:
  std::vector<std::wstring> heard;
  void dataLinkAdded(KrDbDataLinkManager*, KrDbObjectId) override { heard.push_back(L"added"); }
  void dataLinkErased(KrDbDataLinkManager*, KrDbObjectId) override { heard.push_back(L"erased"); }
  void dataLinkModified(KrDbDataLinkManager*, KrDbObjectId) override { heard.push_back(L"modified"); }
};

class DataLinkCommands : public Korv::Testing::LedgerTest {
 protected:
  // The drawing sits in sheets/ and the CSV in data/, which is why the commands name the file as
  // ..\data\doors.csv. The log is added last because Manager() reaches the manager through the
  // current document, and there is none to ask before OPEN has run.
  void SetUp() override {
    LedgerTest::SetUp();
    project_.Drawing("sheets/a101.dwg");
    project_.Write();
    project_.WriteText("data/doors.csv", "Mark,Width\nD1,900\n");
    ASSERT_EQ(CommandProcessor::RunLine(L"OPEN \"" + project_.Host("sheets/a101.dwg") + L"\""), kEdNormal);
    Manager().addReactor(&log_);
  }
  void TearDown() override {
    // Must come while the drawing is still open. Members are destroyed in reverse order, so log_
    // goes before session_, and the manager would otherwise keep a pointer to a dead reactor while
    // the session closes.
    Manager().removeReactor(&log_);
    LedgerTest::TearDown();
  }

  KrDbDatabase& Drawing() const { return *session_.documents().curDocument()->database(); }
  KrDbDataLinkManager& Manager() const { return *Drawing().getDataLinkManager(); }

  // Runs one line; answers the command line's last line.
  std::wstring Run(std::wstring const& line, int expected = kEdNormal) {
    // Cleared first so that the text read back below belongs to this line alone.
    CommandLine::Clear();
    int const result = CommandProcessor::RunLine(line);
    std::wstring const text = CommandLine::Text();
    EXPECT_EQ(result, expected) << Util::MakeNarrowString(line) << "\n" << Util::MakeNarrowString(text);
    // Finds the last line that isn't blank. For "A\nBc\n", end is 3 (the c) and start is 1, so the
    // answer is two characters from index 2: "Bc". With "Ok\n" there is no earlier newline and the
    // text is taken from index 0. Text that is empty or all newlines answers L"".
    std::size_t const end = text.find_last_not_of(L'\n');
    std::size_t const start = end == std::wstring::npos ? 0 : text.rfind(L'\n', end);
    return end == std::wstring::npos ? L"" : text.substr(start == std::wstring::npos ? 0 : start + 1, end - (start == std::wstring::npos ? 0 : start + 1) + 1);
  }

  // The tables of model space.
  KrDbObjectIdArray Tables() const {
    KrDbObjectIdArray ids;
    KrDbBlockTableRecord* space = nullptr;
    if (krdbOpenObject(space, Drawing().modelSpaceId(), KrDb::kForRead) != Korv::eOk) return ids;
    for (KrDbObjectId const id : space->entityIds()) {
      // Compares the exact class, so an object of a class derived from KrDbTable would not be
      // counted. Erased entities are passed over, which lets a test see an undone table as gone.
      if (!id.isErased() && id.objectClass() == KrDbTable::desc()) ids.push_back(id);
    }
    space->close();
    return ids;
  }

  // Answers a null id when there is no such link, since the lookup writes to id only when it finds
  // a match.
  KrDbObjectId LinkNamed(const wchar_t* name) const {
    KrDbObjectId id;
    Manager().getDataLink(name, id);
    return id;
  }

  Korv::Testing::ProjectBuilder project_;
  Korv::App::Session session_;
  ManagerLog log_;
};

TEST_F(DataLinkCommands, CreateLinkUpdateAndWriteBackEachUndoAsOneStep) {
  EXPECT_EQ(Run(L"-DATALINK Create Doors ..\\data\\doors.csv \"\" \"\""), L"Made data link Doors (..\\data\\doors.csv).");
  // The link is asked for as "doors" but reported as "Doors": the search ignores case and the
  // answer uses the link's own name.
  EXPECT_EQ(Run(L"-DATALINK Link New doors"), L"Doors: updated.");
  ASSERT_EQ(Tables().size(), 1u);
  KrDbObjectId const table = Tables().front();
  EXPECT_EQ(Cells(table), L"Mark|Width/D1|900");
  // Create causes the one "added" and Link New both "modified" entries. One step for undo may
  // therefore tell the reactors more than once.
  EXPECT_EQ(log_.heard, (std::vector<std::wstring>{L"added", L"modified", L"modified"}));

  // The file changes; DATALINKUPDATE reads it again, and undo takes that back.
  project_.WriteText("data/doors.csv", "Mark,Width\nD1,950\n");
  EXPECT_EQ(Run(L"DATALINKUPDATE Update *"), L"Doors: updated.");
  EXPECT_EQ(Cells(table), L"Mark|Width/D1|950");
  Run(L"U");
  EXPECT_EQ(Cells(table), L"Mark|Width/D1|900");
  Run(L"REDO");
  EXPECT_EQ(Cells(table), L"Mark|Width/D1|950");

  // Undoing the update, the link and the creation leaves no table and no
  // link; redo
  // brings them back.
  Run(L"UNDO 3");
  EXPECT_TRUE(Tables().empty());
  EXPECT_TRUE(LinkNamed(L"Doors").isNull());
  Run(L"MREDO All");
  ASSERT_EQ(Tables().size(), 1u);
  EXPECT_EQ(Cells(Tables().front()), L"Mark|Width/D1|950");
  EXPECT_FALSE(LinkNamed(L"Doors").isNull());

  // Write: the table's cells go into the file.
  KrDbTable* opened = nullptr;
  // The cell is changed directly on the table rather than by a command, and the table is closed
  // again before DATALINKUPDATE runs.
  ASSERT_EQ(krdbOpenObject(opened, Tables().front(), KrDb::kForWrite), Korv::eOk);
  opened->setTextString(1, 1, L"1000");
  opened->close();
  EXPECT_EQ(Run(L"DATALINKUPDATE W Doors"), L"Doors: written to its source.");
  std::ifstream in(project_.Native("data/doors.csv"));
  std::stringstream text;
  text << in.rdbuf();
  // The test wrote the source with bare \n, yet every line comes back ending in \r\n, even the
  // heading that did not change: the rows are written anew, not patched in place.
  EXPECT_EQ(text.str(), "Mark,Width\r\nD1,1000\r\n");
}

TEST_F(DataLinkCommands, AFailingCommandChangesNothing) {
  Run(L"-DATALINK Create Doors ..\\data\\doors.csv \"\" \"\"");
  Run(L"-DATALINK Link New Doors");
  KrDbObjectId const table = Tables().front();
  // Counted after the setup commands, so that a single notification from any command below shows
  // as a difference at the end.
  std::size_t const heard = log_.heard.size();
  // A quote that is opened and not closed makes the whole file unreadable as CSV, which fails both
  // the update of the existing table and the linking of a new one.
  project_.WriteText("data/doors.csv", "\"broken\n");
  EXPECT_NE(Run(L"DATALINKUPDATE Update Doors", kEdError).find(L"Cannot update Doors: "), std::wstring::npos);
  // rfind with position 0 can match only at the start, so this tests that the line begins with the
  // text; the cause that follows is left open.
  EXPECT_EQ(Run(L"-DATALINK Link New Doors", kEdError).rfind(L"Cannot read the source of Doors: ", 0), 0u);
  // Link New needs a table to fill, but after a failed read no second one may remain in model
  // space.
  EXPECT_EQ(Tables().size(), 1u);
  EXPECT_EQ(Cells(table), L"Mark|Width/D1|900");
  struct Case {
    const wchar_t* line;
    const wchar_t* said;
  };
  // Each line fails for a reason of its own. "doors" clashes with Doors because names ignore case,
  // and A0 is refused because rows count from 1. In the last line one unknown name is enough to
  // fail the command, although Doors exists.
  Case const cases[] = {
      {L"-DATALINK Create doors x.csv \"\" \"\"", L"A data link named doors exists already."},
      {L"-DATALINK Create New x.csv \"\" A0", L"\"A0\" is no cell range."},
      {L"-DATALINK Create New \"\" \"\" \"\"", L"A file name is needed."},
      {L"-DATALINK Link 1 Doors", L"No table with the id 1."},
      {L"-DATALINK Repath Nope x.csv", L"No data link named Nope."},
      {L"-DATALINK Frobnicate", L"Unknown option \"Frobnicate\"."},
      {L"DATALINKUPDATE Update \"Doors, Nope\"", L"No data link named Nope."},
  };
  for (Case const& c : cases) EXPECT_EQ(Run(c.line, kEdError), c.said);
  EXPECT_EQ(log_.heard.size(), heard);
  EXPECT_EQ(Manager().dataLinkCount(), 1);
}

TEST_F(DataLinkCommands, RepathRemoveAndExtract) {
  Run(L"-DATALINK Create Doors ..\\data\\doors.csv \"\" \"\"");
  Run(L"-DATALINK Link New Doors");
  KrDbObjectId const table = Tables().front();
  project_.WriteText("data/other.csv", "a,b\nc,d\n");
  EXPECT_EQ(Run(L"-DATALINK Repath Doors ..\\data\\other.csv"), L"Doors: ..\\data\\other.csv.");
  Run(L"DATALINKUPDATE \"\" Doors", kEdError);  // an empty option is no option
  // Repath changes only where the link points; the table takes the new file's cells when the link
  // is updated.
  Run(L"DATALINKUPDATE U Doors");
  EXPECT_EQ(Cells(table), L"a|b/c|d");

  EXPECT_EQ(Run(L"-DATALINK Remove Doors"), L"Removed data link Doors.");
  EXPECT_EQ(Manager().dataLinkCount(), 0);
  // Removing the link cuts the tie and leaves the text: the cells keep what the last update put
  // there.
  EXPECT_EQ(Cells(table), L"a|b/c|d");
  KrDbTable* opened = nullptr;
  ASSERT_EQ(krdbOpenObject(opened, table, KrDb::kForRead), Korv::eOk);
  EXPECT_TRUE(opened->content()->linkedRanges().empty());
  opened->close();
  Run(L"U");
  // A single U restores both halves of the tie, the manager's link and the linked range on the
  // table.
  EXPECT_EQ(Manager().dataLinkCount(), 1);
  ASSERT_EQ(krdbOpenObject(opened, table, KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(opened->content()->linkedRanges().size(), 1u);
  opened->close();

  // A2:B2 is the one row "D1,900" of doors.csv, so the extracted data has 900 at row 0, column 1.
  EXPECT_EQ(Run(L"-DATALINK Extract Counts ..\\data\\doors.csv \"\" A2:B2"), L"Extracted ..\\data\\doors.csv as Counts.");
  KrDbDataLink* extract = nullptr;
  ASSERT_EQ(Manager().getDataLink(L"Counts", extract, KrDb::kForRead), Korv::eOk);
  // An anonymous link can still be found by its name, as the lookup just above shows.
  EXPECT_EQ(extract->option(), KrDb::kDataLinkOptionAnonymous);
  EXPECT_EQ(extract->dataAdapterId(), KrDbDataLink::kDataExtractionAdapterId);
  KrDbObjectIdArray targets;
  ASSERT_EQ(extract->getTargets(targets), 1);
  extract->close();
  KrDbLinkedTableData* data = nullptr;
  // The target of an extraction is opened as plain linked data; its id comes from the link, not
  // from model space.
  ASSERT_EQ(krdbOpenObject(data, targets.front(), KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(data->textString(0, 1), L"900");
  data->close();
}

}  // namespace
