#include "apps/korv/client/repath_references.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/result_buffer.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/underlays/testing/sample_files.h"
#include "host/util/strings.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using Korv::App::CommandProcessor;
using Korv::Cli::ReplacePathStart;

TEST(ReplacePathStart, MatchesWholeComponentsAsTheHostComparesNames) {
  struct Case {
    const wchar_t* saved;
    const wchar_t* from;
    const wchar_t* to;
    const wchar_t* expected;  // null: no match
  };
  Case const cases[] = {
      {L"P:\\old\\a.dwg", L"P:\\old", L"Q:\\new", L"Q:\\new\\a.dwg"},
      {L"p:/OLD/sub/a.dwg", L"P:\\old\\", L"Q:\\new\\", L"Q:\\new/sub/a.dwg"},  // case, separators
      {L"P:\\old", L"P:\\old", L"Q:\\new", L"Q:\\new"},                         // the path itself
      {L"P:\\older\\a.dwg", L"P:\\old", L"Q:\\new", nullptr},                   // not a whole name
      {L"P:\\ol", L"P:\\old", L"Q:\\new", nullptr},
      {L"..\\lib\\a.dwg", L"..\\lib", L"..\\..\\shared", L"..\\..\\shared\\a.dwg"},
      {L"P:\\old\\a.dwg", L"P:\\", L"Q:\\", L"Q:\\old\\a.dwg"},  // a root ends in its separator
      {L"P:\\old\\a.dwg", L"", L"Q:\\", nullptr},
      {L"", L"P:\\old", L"Q:\\new", nullptr},
  };
  for (Case const& c : cases) {
    std::optional<std::wstring> const got = ReplacePathStart(c.saved, c.from, c.to);
    if (c.expected == nullptr) {
      EXPECT_FALSE(got) << c.saved << " from " << c.from;
    } else {
      EXPECT_EQ(got.value_or(L"(no match)"), c.expected) << c.saved << " from " << c.from;
    }
  }
}

// plans/host.dwg attaches Site (absolute, in old/), Grid (relative, in
// old/) and Other (in older/, which no "old" matches); new/ has copies,
// and both have the point-cloud files survey.pcg (a first-generation
// cloud) and site.ykp (a second-generation project of east.yks), which
// AttachPointClouds attaches from old/.
class RepathCommand : public KrxTesting::XrefProjectTest {
 protected:
  void SetUp() override {
    XrefProjectTest::SetUp();
    Korv::Cli::AddRepathCommand();
    Project()
        .Drawing("plans/host.dwg")
        .Attach(L"Site", Project().Host("old/site.dwg"))
        .Attach(L"Grid", L"..\\old\\grid.dwg")
        .Attach(L"Other", Project().Host("older/other.dwg"));
    for (char const* file : {"old/site.dwg", "old/grid.dwg", "new/site.dwg", "new/grid.dwg", "older/other.dwg"}) {
      Project().Drawing(file);
    }
    namespace Samples = Korv::Underlays::Testing;
    for (std::string const folder : {"old/", "new/"}) {
      Project().WriteText(folder + "survey.pcg", Samples::LasFile(5));
      Project().WriteText(folder + "east.yks", Samples::LasFile(2));
      Project().WriteText(folder + "site.ykp", Samples::ProjectFile({"east.yks"}));
    }
    host_ = &Open("plans/host.dwg");
  }
  void TearDown() override {
    Korv::Cli::RemoveRepathCommand();
    XrefProjectTest::TearDown();
  }

  int Repath(std::wstring const& from, std::wstring const& to, const wchar_t* how) {
    Korv::App::CommandLine::Clear();
    return CommandProcessor::RunLine(L"REPATH \"" + from + L"\" \"" + to + L"\" " + how);
  }
  std::wstring SavedPath(const wchar_t* block) const {
    return ZdxUtil::BlockTableRecord::PathName(Block(*host_, block));
  }
  std::wstring LoadedFrom(const wchar_t* block) const {
    KrDbDatabase const* const loaded = Loaded(Block(*host_, block));
    return loaded != nullptr ? loaded->fileName() : L"(not loaded)";
  }

  void AttachPointClouds() {
    for (const char* file : {"old/survey.pcg", "old/site.ykp"}) {
      Korv::App::CommandLine::Clear();
      ASSERT_EQ(CommandProcessor::RunLine(L"POINTCLOUDATTACH \"" + Project().Host(file) + L"\""), kEdNormal)
          << Util::MakeNarrowString(Korv::App::CommandLine::Text());
    }
  }
  // The saved path of the host's first point cloud of a generation, and
  // where it was loaded from ("(not loaded)" when it is not).
  template <typename Definition>
  std::wstring CloudPaths(KrDbObjectId dictionaryId) const {
    KrDbDictionary* dictionary = nullptr;
    if (krdbOpenObject(dictionary, dictionaryId, KrDb::kForRead) != Korv::eOk) return L"(no dictionary)";
    KrDbObjectId const id = dictionary->entries().empty() ? KrDbObjectId() : dictionary->entries().front().id;
    dictionary->close();
    Definition* definition = nullptr;
    if (krdbOpenObject(definition, id, KrDb::kForRead) != Korv::eOk) return L"(no definition)";
    std::wstring const paths = std::wstring(definition->sourceFileName()) + L" | " +
                               (definition->isLoaded() ? definition->activeFileName() : L"(not loaded)");
    definition->close();
    return paths;
  }
  std::wstring Survey() const {
    return CloudPaths<KrDbPointCloudDef>(KrDbPointCloudDef::pointCloudDictionary(host_));
  }
  std::wstring SiteCloud() const {
    return CloudPaths<KrDbPointCloudDefEx>(KrDbPointCloudDefEx::pointCloudExDictionary(host_));
  }
  std::wstring Both(const char* file) { return Project().Host(file) + L" | " + Project().Host(file); }

  KrDbDatabase* host_ = nullptr;
};

TEST_F(RepathCommand, RewritesWhatStartsWithTheFolderReloadsAndIsOneUndoStep) {
  ASSERT_EQ(Repath(Project().Host("old"), Project().Host("new"), L"As-given"), kEdNormal);
  EXPECT_EQ(SavedPath(L"Site"), Project().Host("new/site.dwg"));
  EXPECT_EQ(LoadedFrom(L"Site"), Project().Host("new/site.dwg"));
  EXPECT_EQ(SavedPath(L"Grid"), L"..\\old\\grid.dwg");  // relative: another start
  EXPECT_EQ(SavedPath(L"Other"), Project().Host("older/other.dwg"));
  EXPECT_NE(Korv::App::CommandLine::Take().find(L"1 reference repathed."), std::wstring::npos);

  ASSERT_EQ(Repath(L"..\\OLD", L"..\\new", L"As-given"), kEdNormal);
  EXPECT_EQ(SavedPath(L"Grid"), L"..\\new\\grid.dwg");
  EXPECT_EQ(LoadedFrom(L"Grid"), Project().Host("new/grid.dwg"));

  // The host's undo takes back one REPATH at a time, and the references
  // are loaded from where their restored paths say.
  ASSERT_EQ(CommandProcessor::RunLine(L"UNDO 1"), kEdNormal);
  EXPECT_EQ(SavedPath(L"Grid"), L"..\\old\\grid.dwg");
  EXPECT_EQ(LoadedFrom(L"Grid"), Project().Host("old/grid.dwg"));
  EXPECT_EQ(SavedPath(L"Site"), Project().Host("new/site.dwg"));
  ASSERT_EQ(CommandProcessor::RunLine(L"UNDO 1"), kEdNormal);
  EXPECT_EQ(SavedPath(L"Site"), Project().Host("old/site.dwg"));
  EXPECT_EQ(LoadedFrom(L"Site"), Project().Host("old/site.dwg"));
  ASSERT_EQ(CommandProcessor::RunLine(L"REDO"), kEdNormal);
  EXPECT_EQ(SavedPath(L"Site"), Project().Host("new/site.dwg"));
  EXPECT_EQ(LoadedFrom(L"Site"), Project().Host("new/site.dwg"));
}

// Point clouds of both generations take their new paths in the same
// command, load from there, and the host's undo gives the old paths back.
TEST_F(RepathCommand, PointCloudsOfBothGenerationsAreInTheSameUndoStep) {
  AttachPointClouds();
  ASSERT_EQ(Survey(), Both("old/survey.pcg"));
  ASSERT_EQ(SiteCloud(), Both("old/site.ykp"));

  ASSERT_EQ(Repath(Project().Host("old"), Project().Host("new"), L"As-given"), kEdNormal);
  EXPECT_EQ(Survey(), Both("new/survey.pcg"));
  EXPECT_EQ(SiteCloud(), Both("new/site.ykp"));
  EXPECT_EQ(LoadedFrom(L"Site"), Project().Host("new/site.dwg"));
  EXPECT_NE(Korv::App::CommandLine::Take().find(L"3 references repathed."), std::wstring::npos);

  ASSERT_EQ(CommandProcessor::RunLine(L"UNDO 1"), kEdNormal);
  EXPECT_EQ(Survey(), Both("old/survey.pcg"));
  EXPECT_EQ(SiteCloud(), Both("old/site.ykp"));
  EXPECT_EQ(LoadedFrom(L"Site"), Project().Host("old/site.dwg"));
}

// A loaded cloud whose file is not at its new place fails the command,
// and the host takes back what it had changed before.
TEST_F(RepathCommand, ACloudThatDoesNotLoadFromItsNewPlaceTakesBackTheCommand) {
  AttachPointClouds();
  Project().Remove("new/site.ykp");
  EXPECT_EQ(Repath(Project().Host("old"), Project().Host("new"), L"As-given"), kEdError);
  EXPECT_NE(Korv::App::CommandLine::Take().find(L"Cannot repath site to "), std::wstring::npos);
  EXPECT_EQ(Survey(), Both("old/survey.pcg"));
  EXPECT_EQ(SiteCloud(), Both("old/site.ykp"));
  EXPECT_EQ(SavedPath(L"Site"), Project().Host("old/site.dwg"));
}

TEST_F(RepathCommand, RelativeNewPathsAreTakenAgainstTheDrawingsFolder) {
  ASSERT_EQ(Repath(Project().Host("old"), Project().Host("new"), L"Relative"), kEdNormal);
  EXPECT_EQ(SavedPath(L"Site"), L"..\\new\\site.dwg");
  EXPECT_EQ(LoadedFrom(L"Site"), Project().Host("new/site.dwg"));
  // A relative path that starts with the folder: made relative again.
  ASSERT_EQ(Repath(L"..\\new", Project().Host("old"), L"Relative"), kEdNormal);
  EXPECT_EQ(SavedPath(L"Site"), L"..\\old\\site.dwg");
}

TEST_F(RepathCommand, NothingThatMatchesChangesNothingAndAnEmptyStartFails) {
  ASSERT_EQ(Repath(Project().Host("elsewhere"), Project().Host("new"), L"As-given"), kEdNormal);
  EXPECT_NE(Korv::App::CommandLine::Take().find(L"Nothing to repath."), std::wstring::npos);
  EXPECT_EQ(SavedPath(L"Site"), Project().Host("old/site.dwg"));
  EXPECT_EQ(Repath(L"", Project().Host("new"), L"As-given"), kEdError);
  EXPECT_EQ(SavedPath(L"Site"), Project().Host("old/site.dwg"));
}

}  // namespace
