// The point-cloud commands from scripts, bad point-cloud files, and what
// becomes of point clouds when their classes go.

#include "host/pointclouds/point_cloud_commands.h"

#include <gtest/gtest.h>

#include "host/db/object.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/pointclouds/point_cloud_entity.h"
#include "host/underlays/testing/command_test.h"
#include "host/underlays/testing/sample_files.h"

namespace {

namespace Samples = Korv::Underlays::Testing;
using Korv::PointClouds::DefinitionBase;

// A copy of what a definition reports, so that expectations are checked after the object is
// closed.
struct CloudState {
  bool loaded = false;
  std::uint64_t points = 0;
  int entities = 0;
  std::wstring active;
};

// An id that cannot be opened, or is no definition, gives the default state: not loaded, no
// points, no entities. Asking is not passive either: the first query of an unchecked definition
// makes it look for its file and load it.
CloudState StateOf(KrDbObjectId id) {
  CloudState state;
  KrDbObject* object = nullptr;
  if (krdbOpenObject(object, id, KrDb::kForRead) != Korv::eOk) return state;
  if (auto const* const definition = dynamic_cast<DefinitionBase const*>(object)) {
    state.loaded = definition->isLoaded();
    state.points = definition->pointCount();
    state.entities = definition->entityCount();
    state.active = definition->activeFileName();
  }
  object->close();
  return state;
}

class PointCloudCommands : public Samples::CommandTest {
 protected:
  // The project names its scans relative to the test folder, and their 2 and 3 points add up to
  // the 5 expected of the site.
  void SetUp() override {
    CommandTest::SetUp();
    folder_.Write("survey.pcg", Samples::LasFile(5));
    folder_.Write("scans/east.yks", Samples::LasFile(2));
    folder_.Write("scans/west.yks", Samples::LasFile(3));
    folder_.Write("site.ykp", Samples::ProjectFile({"scans/east.yks", "scans/west.yks"}));
  }
};

// The third attach differs from the first only in case. It must find the existing definition,
// which gives one dictionary entry but two entities.
TEST_F(PointCloudCommands, AttachMakesTheDefinitionOfItsGenerationAndAnEntityShowingIt) {
  ASSERT_EQ(Run(L"POINTCLOUDATTACH survey.pcg"), kEdNormal) << Util::MakeNarrowString(output_);
  ASSERT_EQ(Run(L"POINTCLOUDATTACH site.ykp"), kEdNormal) << Util::MakeNarrowString(output_);
  ASSERT_EQ(Run(L"POINTCLOUDATTACH SURVEY.PCG"), kEdNormal);  // the same file: one more entity

  auto const first = Entries(KrDbPointCloudDef::kDictionaryKey);
  auto const second = Entries(KrDbPointCloudDefEx::kDictionaryKey);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].first, L"survey");
  EXPECT_EQ(first[0].second.objectClass(), KrDbPointCloudDef::desc());
  EXPECT_EQ(second[0].second.objectClass(), KrDbPointCloudDefEx::desc());
  CloudState const survey = StateOf(first[0].second);
  EXPECT_TRUE(survey.loaded);
  EXPECT_EQ(survey.points, 5u);
  EXPECT_EQ(survey.entities, 2);
  // The saved name is relative, while the active name is the full path at which the file was
  // found.
  EXPECT_EQ(survey.active, folder_.Host(L"survey.pcg"));
  CloudState const site = StateOf(second[0].second);
  EXPECT_EQ(site.points, 5u);  // both scans
  EXPECT_EQ(site.entities, 1);
  EXPECT_EQ(ModelSpace(KrDbPointCloud::desc()).size(), 2u);
  EXPECT_EQ(ModelSpace(KrDbPointCloudEx::desc()).size(), 1u);

  // Three commands were run and each is one undo step, so this takes back the definitions together
  // with their entities.
  ASSERT_EQ(Run(L"UNDO 3"), kEdNormal);
  EXPECT_TRUE(Entries(KrDbPointCloudDef::kDictionaryKey).empty());
  EXPECT_TRUE(Entries(KrDbPointCloudDefEx::kDictionaryKey).empty());
}

// All cases run in the same drawing, so an entry left behind by one failed attach would also show
// in the checks of the next.
TEST_F(PointCloudCommands, FilesThatAreNotPointCloudsAreRefusedAndLeaveNothing) {
  std::string const las = Samples::LasFile(5);
  // Only the last record is damaged; the header is whole and still promises 5 points, so the count
  // check has to catch it.
  folder_.Write("cut.pcg", las.substr(0, las.size() - 7));
  folder_.Write("empty.isd", "");
  folder_.Write("text.pcg", "x,y,z\n1,2,3\n");
  folder_.MakeFolder("folder.pcg");
  // One scan of this project exists and the other does not: a single missing scan must refuse the
  // whole project.
  folder_.Write("broken.ykp", Samples::ProjectFile({"scans/east.yks", "scans/north.yks"}));
  struct Case {
    const wchar_t* file;
    const wchar_t* said;
  };
  Case const cases[] = {
      {L"cut.pcg", L"cut.pcg: is cut short (it holds fewer points than it says)."},
      {L"empty.isd", L"empty.isd: is empty."},
      {L"text.pcg", L"text.pcg: is not a LAS point file."},
      {L"folder.pcg", L"folder.pcg: is a folder, not a file."},
      {L"missing.yks", L"missing.yks: file not found."},
      {L"broken.ykp", L"broken.ykp: its scan scans/north.yks does not load"},
      {L"survey.las", L"A point cloud file is a .pcg, .isd, .ykp or .yks file."},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(Run(std::wstring(L"POINTCLOUDATTACH ") + c.file), kEdError) << Util::MakeNarrowString(c.file);
    // Only a part of the output is looked for, because the message begins with the file's full
    // path. The case with survey.las is refused by its extension, before any file is sought.
    EXPECT_NE(output_.find(c.said), std::wstring::npos) << Util::MakeNarrowString(output_);
    EXPECT_TRUE(Entries(KrDbPointCloudDef::kDictionaryKey).empty());
    EXPECT_TRUE(Entries(KrDbPointCloudDefEx::kDictionaryKey).empty());
  }
}

TEST_F(PointCloudCommands, UnloadReloadAndDetachWithUndo) {
  ASSERT_EQ(Run(L"POINTCLOUDATTACH survey.pcg"), kEdNormal);
  ASSERT_EQ(Run(L"POINTCLOUDATTACH scans/east.yks"), kEdNormal);
  // The ids are taken once and used through the undo steps below, since an object keeps its id
  // when it is changed or erased and restored.
  KrDbObjectId const survey = Entries(KrDbPointCloudDef::kDictionaryKey)[0].second;
  KrDbObjectId const east = Entries(KrDbPointCloudDefEx::kDictionaryKey)[0].second;

  // The quotes keep the list, with its space, together as one answer to the prompt.
  ASSERT_EQ(Run(L"-POINTCLOUD Unload \"survey, east\""), kEdNormal) << Util::MakeNarrowString(output_);
  EXPECT_FALSE(StateOf(survey).loaded);
  EXPECT_FALSE(StateOf(east).loaded);
  ASSERT_EQ(Run(L"U"), kEdNormal);
  EXPECT_TRUE(StateOf(survey).loaded);

  // The file goes bad while the definition is still loaded. Reload unloads first and then fails,
  // so the definition must end up unloaded although the command itself succeeds.
  folder_.Write("survey.pcg", "gone bad");
  ASSERT_EQ(Run(L"-POINTCLOUD Reload survey"), kEdNormal);
  EXPECT_NE(output_.find(L"survey: " + folder_.Host(L"survey.pcg") + L": is not a LAS point file."), std::wstring::npos)
      << Util::MakeNarrowString(output_);
  EXPECT_FALSE(StateOf(survey).loaded);

  // A name that matches nothing fails the command and must leave both definitions for the next
  // line to detach.
  EXPECT_EQ(Run(L"-POINTCLOUD Detach north"), kEdError);
  ASSERT_EQ(Run(L"-POINTCLOUD Detach *"), kEdNormal);
  EXPECT_TRUE(Entries(KrDbPointCloudDef::kDictionaryKey).empty());
  EXPECT_TRUE(ModelSpace(KrDbEntity::desc()).empty());
  ASSERT_EQ(Run(L"U"), kEdNormal);
  // The count goes through the definition's reactors, so this shows that undo restored the link
  // between definition and entity as well as the objects.
  EXPECT_EQ(StateOf(east).entities, 1);
}

// When the point-cloud library goes, its definitions and entities become
// zombies that keep what they filed: a drawing saved meanwhile still holds
// them, and reads them back as point clouds once the classes are there.
TEST_F(PointCloudCommands, DefinitionsBecomeZombiesWhenTheirClassesGoAndKeepTheirItems) {
  ASSERT_EQ(Run(L"POINTCLOUDATTACH survey.pcg"), kEdNormal);
  KrDbObjectId const survey = Entries(KrDbPointCloudDef::kDictionaryKey)[0].second;
  // The classes go while the drawing is open and holds objects of them, which is what turns those
  // objects into zombies.
  Korv::PointClouds::DeleteClasses();
  KrDbObject* object = nullptr;
  ASSERT_EQ(krdbOpenObject(object, survey, KrDb::kForRead), Korv::eOk);
  EXPECT_TRUE(KrDbImpObject::isAZombie(object));
  EXPECT_STREQ(KrDbZombieObject::cast(object)->originalClassName(), L"KrDbPointCloudDef");
  object->close();
  ASSERT_EQ(Run(L"QSAVE"), kEdNormal);
  // The classes must be back before the drawing is opened again; otherwise its objects would be
  // read as zombies once more.
  Korv::PointClouds::RegisterClasses();
  ASSERT_EQ(Run(L"CLOSE"), kEdNormal);
  ASSERT_EQ(Run(L"OPEN \"" + folder_.Host(L"host.dwg") + L"\""), kEdNormal) << Util::MakeNarrowString(output_);
  auto const reread = Entries(KrDbPointCloudDef::kDictionaryKey);
  ASSERT_EQ(reread.size(), 1u);
  CloudState const state = StateOf(reread[0].second);
  // Drawing files do not hold the loaded state, so this result comes from a fresh look at
  // survey.pcg.
  EXPECT_TRUE(state.loaded);
  EXPECT_EQ(state.entities, 1);
}

}  // namespace
