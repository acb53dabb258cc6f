// The point-cloud handlers over drawings on disk: a host drawing with a
// first-generation point cloud and a second-generation project, and an
// attached drawing with a point cloud of its own.

#include "xrefservice/pointclouds/point_cloud_handlers.h"

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/db/dictionary.h"
#include "host/db/transaction_manager.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/underlays/testing/sample_files.h"
#include "host/underlays/underlay_status.h"
#include "host/util/strings.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

namespace Samples = Korv::Underlays::Testing;
using Attachment::FileData;
using Attachment::FileType;

// Gives a null id both for a dictionary that does not open and for an index past the end, so SetUp
// can check the outcome with one isNull test.
KrDbObjectId EntryOf(KrDbObjectId dictionaryId, std::size_t index = 0) {
  KrDbDictionary* dictionary = nullptr;
  if (krdbOpenObject(dictionary, dictionaryId, KrDb::kForRead) != Korv::eOk) return {};
  // The id is copied out while the dictionary is still open, since the entries are read from the
  // open object.
  KrDbObjectId const id = index < dictionary->entries().size() ? dictionary->entries()[index].id : KrDbObjectId();
  dictionary->close();
  return id;
}

// For first-generation definitions only. False also covers a definition that could not be opened,
// so a false result says less than a true one.
bool IsLoaded(KrDbObjectId id) {
  KrDbPointCloudDef* definition = nullptr;
  if (krdbOpenObject(definition, id, KrDb::kForRead) != Korv::eOk) return false;
  bool const loaded = definition->isLoaded();
  definition->close();
  return loaded;
}

// The record carries an id but no path, so a file name found in it after a list reload was put
// there by the reload.
FileData RecordOf(KrDbObjectId id, FileType::Enum type) { return FileData(Attachment::FileIdentifier(id, type)); }

class PointCloudHandlers : public KrxTesting::XrefProjectTest {
 protected:
  void SetUp() override {
    XrefProjectTest::SetUp();
    // The host drawing refers to a.dwg as block A, which is where the A| in the expected display
    // names comes from.
    Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
    Project().Drawing("a.dwg");
    Project().WriteText("survey.pcg", Samples::LasFile(5));
    Project().WriteText("east.yks", Samples::LasFile(2));
    Project().WriteText("site.ykp", Samples::ProjectFile({"east.yks"}));
    Project().WriteText("a-scan.isd", Samples::LasFile(1));
    Project().Write();
    // The attached drawing gets its cloud first and is saved and closed before the host opens, so
    // that the host loads a copy that already has the definition.
    Run(L"OPEN \"" + Project().Host("a.dwg") + L"\"");
    Run(L"POINTCLOUDATTACH a-scan.isd");
    Run(L"QSAVE");
    Run(L"CLOSE");
    Run(L"OPEN \"" + Project().Host("host.dwg") + L"\"");
    // Taken after OPEN, when host.dwg is the current document. The pointer belongs to that
    // document and is not deleted here.
    host_ = krDocManagerPtr()->curDocument()->database();
    Run(L"POINTCLOUDATTACH survey.pcg");
    Run(L"POINTCLOUDATTACH site.ykp");
    // Index 0 is enough: the two attachments go to different dictionaries, so each holds a single
    // entry.
    survey_ = EntryOf(KrDbPointCloudDef::pointCloudDictionary(host_));
    site_ = EntryOf(KrDbPointCloudDefEx::pointCloudExDictionary(host_));
    a_ = Block(*host_, L"A");
    // This definition lives in the database loaded for block A, not in host_, so handlers given
    // host_ do not find it by path.
    scan_ = EntryOf(KrDbPointCloudDef::pointCloudDictionary(Loaded(a_)));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use these ids
    // unchecked.
    ASSERT_FALSE(survey_.isNull());
    ASSERT_FALSE(site_.isNull());
    ASSERT_FALSE(scan_.isNull());
  }

  // The assertion leaves only this helper: after a failed command the test is marked failed, but
  // the caller goes on with its next line. The command line text is cleared first so that the
  // message shows the output of this command alone.
  void Run(std::wstring const& line) {
    Korv::App::CommandLine::Clear();
    ASSERT_EQ(Korv::App::CommandProcessor::RunLine(line), kEdNormal)
        << Util::MakeNarrowString(line) << "\n" << Util::MakeNarrowString(Korv::App::CommandLine::Text());
  }
  Util::AbsoluteFilePath PathOf(std::string const& relative) { return Util::AbsoluteFilePath(Project().Host(relative)); }

  KrDbDatabase* host_ = nullptr;
  KrDbObjectId survey_;
  KrDbObjectId site_;
  KrDbObjectId a_;
  KrDbObjectId scan_;
};

// Which name a definition goes by: the active one, else a saved name that
// stands on its own (or any saved name of an erased definition).
TEST_F(PointCloudHandlers, FileNameFallsBackOnTheSavedNameOnlyWhenItStandsOnItsOwn) {
  struct Case {
    std::wstring saved;
    bool erased;
    std::wstring expected;
  };
  // A rooted path to a file that is never written, so the load cannot give it an active name.
  std::wstring const missing = Project().Host("gone.pcg");
  Case const cases[] = {
      {Project().Host("survey.pcg"), false, Project().Host("survey.pcg")},  // found: the active name
      {missing, false, missing},                                           // not found, rooted
      {L"scans\\gone.pcg", false, L""},                                    // not found, relative
      {L"scans\\gone.pcg", true, L"scans\\gone.pcg"},
  };
  for (Case const& c : cases) {
    // This definition belongs to no database, which will do for every case but the erased one.
    KrDbPointCloudDef definition;
    definition.setSourceFileName(c.saved.c_str());
    // The status is not checked, because the cases with gone.pcg are there to have no file to
    // load.
    definition.load();
    if (c.erased) {
      // An erased definition is one of a database: add it, erase it.
      KrDbDictionary* dictionary = nullptr;
      ASSERT_EQ(krdbOpenObject(dictionary, KrDbPointCloudDef::pointCloudDictionary(host_), KrDb::kForWrite), Korv::eOk);
      auto* const added = new KrDbPointCloudDef;
      added->setSourceFileName(c.saved.c_str());
      KrDbObjectId id;
      // From here on the database owns the object, so it is closed below and not deleted.
      ASSERT_EQ(dictionary->setAt(L"erased", added, id), Korv::eOk);
      // Erased while still open, so that FileName can be asked about it through the same pointer.
      added->erase();
      EXPECT_EQ(ZdxUtil::PointCloudDef::FileName(added), c.expected);
      added->close();
      dictionary->close();
      continue;
    }
    EXPECT_EQ(ZdxUtil::PointCloudDef::FileName(&definition), c.expected) << Util::MakeNarrowString(c.saved);
  }
  EXPECT_EQ(ZdxUtil::PointCloudDef::FileName(nullptr), L"");
}

TEST_F(PointCloudHandlers, DefinitionsAreFoundByPathAndNamedAsTheDrawingShowsThem) {
  // The upper-case name finds survey.pcg, so the path comparison ignores case.
  EXPECT_EQ(ZdxUtil::PointCloudDef::ObjectId(PathOf("SURVEY.pcg"), host_), survey_);
  EXPECT_EQ(ZdxUtil::PointCloudDefEx::ObjectId(PathOf("site.ykp"), host_), site_);
  EXPECT_TRUE(ZdxUtil::PointCloudDef::ObjectId(PathOf("site.ykp"), host_).isNull());  // the other generation
  EXPECT_EQ(ZdxUtil::PointCloudDictionary::NameAt(survey_), L"survey");
  EXPECT_EQ(ZdxUtil::PointCloud::DisplayName(KrDbObjectId(), survey_), L"survey");
  EXPECT_EQ(ZdxUtil::PointCloud::DisplayName(a_, scan_), L"A|a-scan");
  EXPECT_EQ(ZdxUtil::PointCloud::DisplayName(PathOf("survey.pcg"), host_), L"survey");
  // The search starts from the attached drawing itself, which is node 0 of its own graph; the
  // prefix comes from its xref block id.
  EXPECT_EQ(ZdxUtil::PointCloud::DisplayName(PathOf("a-scan.isd"), Loaded(a_)), L"A|a-scan");
  EXPECT_EQ(ZdxUtil::PointCloudEx::DisplayName(PathOf("site.ykp"), host_), L"site");
  EXPECT_EQ(ZdxUtil::PointCloud::DisplayName(PathOf("other.pcg"), host_), L"");
  // Get hands over an open dictionary, so the test has to close it.
  KrDbDictionary* dictionary = ZdxUtil::PointCloudExDictionary::Get(host_);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_TRUE(dictionary->has(site_));
  dictionary->close();
}

TEST_F(PointCloudHandlers, SetNameMakesTheDictionaryInTheWorkingDrawingWhenItHasNone) {
  KrDbDatabase fresh;
  // A new database has no such dictionary, and asking for it does not make one.
  EXPECT_EQ(ZdxUtil::PointCloudDictionary::Get(&fresh), nullptr);
  // The working drawing is host.dwg, so its entry is renamed although no database is passed.
  EXPECT_TRUE(ZdxUtil::PointCloudDictionary::SetName(L"survey", L"Survey 2026"));
  EXPECT_EQ(ZdxUtil::PointCloud::DisplayName(KrDbObjectId(), survey_), L"Survey 2026");
  // Here the dictionary exists and only the entry is missing.
  EXPECT_FALSE(ZdxUtil::PointCloudDictionary::SetName(L"missing", L"x"));
  // The working drawing without a second-generation dictionary: one is made.
  Run(L"-POINTCLOUD Detach site");
  Run(L"NEW");
  KrDbDatabase* const drawing = krDocManagerPtr()->curDocument()->database();
  EXPECT_TRUE(KrDbPointCloudDefEx::pointCloudExDictionary(drawing).isNull());
  // The call fails and yet has an effect: the dictionary is made before the rename finds no entry
  // a, as the next line shows.
  EXPECT_FALSE(ZdxUtil::PointCloudExDictionary::SetName(L"a", L"b"));  // no entry a
  EXPECT_FALSE(KrDbPointCloudDefEx::pointCloudExDictionary(drawing).isNull());
}

TEST_F(PointCloudHandlers, ListReloadGivesOneStatusPerRecordAndReachesADefinitionHeldByTheDocumentsTransaction) {
  Project().WriteText("survey.pcg", "not points");  // the file went bad
  // The good record comes first and the null id last, so the expected result shows both that a
  // success does not hide a failure and that the first failure wins over a later one.
  std::vector<FileData> records{RecordOf(scan_, FileType::PointCloud), RecordOf(survey_, FileType::PointCloud),
                                RecordOf(KrDbObjectId(), FileType::PointCloud)};
  // Starts with a leftover status, which would make the list one too long if the reload did not
  // clear it.
  std::vector<Korv::ErrorStatus> statuses{Korv::eOk};
  EXPECT_EQ(ZdxUtil::PointCloudDef::Reload(records, statuses), Korv::Underlays::eNotThatFormat);
  EXPECT_EQ(statuses, (std::vector<Korv::ErrorStatus>{Korv::eOk, Korv::Underlays::eNotThatFormat, Korv::eNullObjectId}));
  EXPECT_EQ(records[0].DisplayName(), L"A|a-scan");
  EXPECT_EQ(records[0].FullFileName(), Project().Host("a-scan.isd"));
  EXPECT_EQ(records[1].KrdbObjectId(), survey_);  // a failed load keeps the record
  EXPECT_EQ(records[1].DisplayName(), L"survey");
  EXPECT_TRUE(records[2].KrdbObjectId().isNull());
  EXPECT_FALSE(IsLoaded(survey_));

  // A command holds the definition for write through its transaction.
  Project().WriteText("survey.pcg", Samples::LasFile(5));
  KrDbTransactionManager& transactions = *krDocManagerPtr()->curDocument()->transactionManager();
  KrDbTransaction* const command = transactions.startTransaction();
  KrDbObject* held = nullptr;
  // The definition is now open for write, so the reload has to reach it through this transaction
  // and not by an open of its own.
  ASSERT_EQ(command->getObject(held, survey_, KrDb::kForWrite), Korv::eOk);
  std::vector<FileData> one{RecordOf(survey_, FileType::PointCloud)};
  EXPECT_EQ(ZdxUtil::PointCloudDef::Reload(one, statuses), Korv::eOk);
  EXPECT_EQ(statuses, std::vector<Korv::ErrorStatus>{Korv::eOk});
  // The reload did not upgrade this open, so it must not downgrade it; the command still has its
  // write access.
  EXPECT_TRUE(held->isWriteEnabled());
  // Ended before IsLoaded, which opens the definition directly and not through the transaction.
  ASSERT_EQ(transactions.endTransaction(), Korv::eOk);
  EXPECT_TRUE(IsLoaded(survey_));
}

TEST_F(PointCloudHandlers, ZombieDefinitionsAreNeverReloaded) {
  // With the classes gone, the definitions already in the drawing turn into zombies.
  Korv::PointClouds::DeleteClasses();
  EXPECT_EQ(ZdxUtil::PointCloudDef::Reload(survey_), ZdxUtil::kPointCloudZombie);
  // The search by path passes over zombies, so this ends as a null id, while the same definition
  // asked for by id on the next line is recognised.
  EXPECT_EQ(ZdxUtil::PointCloudDefEx::Reload(host_, FileData(PathOf("site.ykp"))), Korv::eNullObjectId);  // not found by path
  EXPECT_EQ(ZdxUtil::PointCloudDefEx::Reload(site_), ZdxUtil::kPointCloudZombie);
  std::vector<FileData> records{RecordOf(survey_, FileType::PointCloud)};
  std::vector<Korv::ErrorStatus> statuses;
  // Unlike the single reload, the list reports a zombie as eOk; the cleared record is the only
  // sign of it.
  EXPECT_EQ(ZdxUtil::PointCloudDef::Reload(records, statuses), Korv::eOk);
  EXPECT_EQ(statuses, std::vector<Korv::ErrorStatus>{Korv::eOk});
  EXPECT_TRUE(records[0].KrdbObjectId().isNull());
  // Puts the classes back for tests that run later in the same process. The checks above are all
  // EXPECT, so a failing one does not skip this line.
  Korv::PointClouds::RegisterClasses();
}

TEST_F(PointCloudHandlers, ReloadByRecordFindsTheDefinitionByPath) {
  // Unloaded first, so that the loaded state at the end can only come from the reload.
  Run(L"-POINTCLOUD Unload survey");
  EXPECT_FALSE(IsLoaded(survey_));
  // This record has a path and no id, which sends the reload through the search by path.
  EXPECT_EQ(ZdxUtil::PointCloudDef::Reload(host_, FileData(PathOf("survey.pcg"))), Korv::eOk);
  EXPECT_TRUE(IsLoaded(survey_));
  std::vector<FileData> none;
  std::vector<Korv::ErrorStatus> statuses{Korv::eOk};
  EXPECT_EQ(ZdxUtil::PointCloudDef::Reload(none, statuses), Korv::eOk);
  // An empty list still clears the leftover status.
  EXPECT_TRUE(statuses.empty());
}

}  // namespace
