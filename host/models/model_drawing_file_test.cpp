// Models in drawing files: saved with the module loaded, read back while it
// is absent (the objects stay as zombies and are written back unchanged),
// and read again with it (definitions load as the drawing opens).

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/app/dynamic_linker.h"
#include "host/db/object.h"
#include "host/models/model_status.h"
#include "host/models/testing/model_session.h"

namespace {

using Korv::Models::Testing::ModelSessionTest;
using Korv::Models::Testing::ModelState;
using States = std::vector<ModelState>;

// Read as binary, so that comparing two results compares the files byte for byte.
std::string FileText(std::string const& native) {
  std::ifstream in(native, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ModelDrawingFiles : public ModelSessionTest {
 protected:
  // A new session; with `loadFirst`, the module is loaded before the open.
  void Reopen(bool withModule, std::string const& relative, bool loadFirst = true) {
    // The old session is gone before the settings of the new one are made.
    session_.reset();
    session_.emplace(Korv::Models::Testing::ModelModuleSettings(withModule));
    // The classes have to be registered when the drawing is read; loaded later, they leave its
    // models as zombies.
    if (loadFirst) Korv::Models::DemandLoadModelClasses();
    // A failed ASSERT leaves only this function, and the test that called it goes on.
    ASSERT_EQ(Korv::App::CommandProcessor::RunLine(L"OPEN \"" + project_.Host(relative) + L"\""), kEdNormal);
  }
  // The classes of the objects in the drawing's model dictionary and in
  // the named block.
  std::vector<std::wstring> ClassesIn(KrDbObjectId block) const {
    // Dictionary entries come first, then the block's entities; expected lists rely on that order.
    std::vector<std::wstring> names;
    KrDbDictionary* dictionary = nullptr;
    if (krdbOpenObject(dictionary, PellanoModelDefFactory::getDefinitionDictionaryId(&Drawing()), KrDb::kForRead) ==
        Korv::eOk) {
      for (auto const& entry : dictionary->entries()) names.push_back(entry.id.objectClass()->name());
      dictionary->close();
    }
    KrDbBlockTableRecord* record = nullptr;
    if (krdbOpenObject(record, block, KrDb::kForRead) == Korv::eOk) {
      for (KrDbObjectId const id : record->entityIds()) names.push_back(id.objectClass()->name());
      record->close();
    }
    return names;
  }
};

TEST_F(ModelDrawingFiles, RoundTripWithTheModuleAbsentKeepsEverything) {
  Run(L"MODELATTACH models\\office.pld \"\"");
  Run(L"MODELATTACH models\\survey.plc \"\"");
  // Gives office its second reference, this one inside a block definition, so the round trip
  // covers more than model space.
  AddReference(BlockNamed(L"Furniture"), ModelId(L"office"));
  States const attached{{L"office", L"models\\office.pld", true, 2}, {L"survey", L"models\\survey.plc", true, 1}};
  ASSERT_EQ(Models(), attached);
  ASSERT_EQ(Drawing().saveAs(project_.Host("saved.dwg").c_str()), Korv::eOk);
  // Shows that the class name is written to the file, so the comparison further down covers real
  // model data.
  EXPECT_NE(FileText(project_.Native("saved.dwg")).find("\"KrDbPellanoModel\""), std::string::npos);

  Reopen(false, "saved.dwg");
  EXPECT_FALSE(KrDbPellanoModelDef::isRegistered());
  // The two objects are the definitions of office and survey; the entity is the reference in
  // Furniture.
  EXPECT_EQ(ClassesIn(BlockNamed(L"Furniture")),
            (std::vector<std::wstring>{L"KrDbZombieObject", L"KrDbZombieObject", L"KrDbZombieEntity"}));
  ASSERT_EQ(Drawing().saveAs(project_.Host("again.dwg").c_str()), Korv::eOk);
  // Saved from zombies, the drawing must equal byte for byte the one saved from live objects.
  EXPECT_EQ(FileText(project_.Native("again.dwg")), FileText(project_.Native("saved.dwg")));

  // Here the module is available but not loaded until the drawing is open, the one order in which
  // zombies and registered classes meet.
  Reopen(true, "again.dwg", false);
  Korv::Models::DemandLoadModelClasses();
  EXPECT_EQ(Models(), States{}) << "a drawing opened before the module loads keeps its zombies";
  // The name is still found in the dictionary; the refusal comes from the class of its object,
  // which is no model definition.
  EXPECT_NE(Run(L"MODELDETACH office", kEdError).find(L"open the drawing again"), std::wstring::npos);
  // Same file, opposite order: the module is loaded first, so the definitions come back live.
  Reopen(true, "again.dwg");
  EXPECT_EQ(Models(), attached) << "opened with the module loaded: the models load, references name them";
}

TEST_F(ModelDrawingFiles, AMissingOrWrongFileOpensUnloaded) {
  Run(L"MODELATTACH models\\office.pld \"\"");
  Run(L"MODELATTACH models\\survey.plc \"\"");
  ASSERT_EQ(Drawing().saveAs(project_.Host("saved.dwg").c_str()), Korv::eOk);
  project_.Remove("models/office.pld");
  // The default test file is a single model, so under a .plc name its content contradicts its
  // extension.
  project_.WriteText("models/survey.plc", Korv::Models::Testing::ModelFile{}.Bytes());
  Reopen(true, "saved.dwg");
  // Both definitions keep their file names and their one reference; only the loaded flag is false.
  EXPECT_EQ(Models(), (States{{L"office", L"models\\office.pld", false, 1}, {L"survey", L"models\\survey.plc", false, 1}}));
  EXPECT_EQ(Drawing().dbmod(), 0) << "loading at open is no change";
  KrDbPellanoModelDef* survey = nullptr;
  ASSERT_EQ(krdbOpenObject(survey, ModelId(L"survey"), KrDb::kForRead), Korv::eOk);
  EXPECT_EQ(survey->loadStatus(), Korv::Models::eModelFileNotAModel) << "a model file named as a collection";
  survey->close();
}

}  // namespace

namespace {

class ModelModuleUnload : public ModelSessionTest {};

TEST_F(ModelModuleUnload, TurnsTheModelsOfOpenDrawingsIntoZombiesThatSaveAsTheyWere) {
  Run(L"MODELATTACH models\\office.pld \"\"");
  // Taken while the module is loaded; the same id must still answer after the unload, with the
  // zombie class.
  KrDbObjectId const office = ModelId(L"office");
  ASSERT_EQ(Drawing().saveAs(project_.Host("before.dwg").c_str()), Korv::eOk);
  ASSERT_TRUE(krrxUnloadModule(Korv::Models::kModelModuleName));
  EXPECT_FALSE(KrDbPellanoModelDef::isRegistered());
  EXPECT_EQ(std::wstring(office.objectClass()->name()), L"KrDbZombieObject");
  ASSERT_EQ(Drawing().saveAs(project_.Host("after.dwg").c_str()), Korv::eOk);
  // The first file was written from live objects and the second from zombies, so equal bytes mean
  // the unload lost nothing.
  EXPECT_EQ(FileText(project_.Native("after.dwg")), FileText(project_.Native("before.dwg")));
}

}  // namespace
