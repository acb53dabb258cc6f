// The model commands, run from scripts: what each leaves in the drawing,
// what each refuses, and undo and redo of each.

#include "host/models/model_commands.h"

#include <gtest/gtest.h>

#include "host/db/database.h"
#include "host/models/testing/model_session.h"

namespace {

using Korv::Models::Testing::ModelSessionTest;
using Korv::Models::Testing::ModelState;
using States = std::vector<ModelState>;

class ModelCommands : public ModelSessionTest {};

TEST_F(ModelCommands, AttachLoadsTheFileAndUndoesAndRedoesAsOneStep) {
  // Checked before the first command, because attaching is what loads the module.
  EXPECT_FALSE(KrDbPellanoModelDef::isRegistered()) << "the module loads on demand";
  std::wstring const printed = Run(L"MODELATTACH models\\office.pld \"\"");
  EXPECT_NE(printed.find(L"Attached model office"), std::wstring::npos) << Util::MakeNarrowString(printed);
  // Each state gives the name, the source file as typed, whether it is loaded, and the number of
  // references.
  States const attached{{L"office", L"models\\office.pld", true, 1}};
  EXPECT_EQ(Models(), attached);
  Run(L"MODELATTACH models\\survey.plc Survey");
  // Both the path and the stored name "office" differ only in case from what is compared, so this
  // must count as the same file and raise the references to 2.
  Run(L"MODELATTACH MODELS\\OFFICE.PLD office");
  States const both{{L"office", L"models\\office.pld", true, 2}, {L"Survey", L"models\\survey.plc", true, 1}};
  EXPECT_EQ(Models(), both) << "the same name for the same file adds a reference";

  // The first undo takes back the extra reference, the second the whole of Survey, definition and
  // reference together.
  Run(L"UNDO \"\"");
  Run(L"UNDO \"\"");
  EXPECT_EQ(Models(), attached);
  Run(L"UNDO \"\"");
  EXPECT_EQ(Models(), States{});
  Run(L"REDO");
  EXPECT_EQ(Models(), attached) << "redo brings the definition back loaded";
}

TEST_F(ModelCommands, AttachRefusesWhatItCannotShowAndLeavesNothing) {
  Run(L"MODELATTACH models\\office.pld Office");
  // Taken with one model attached, so the name clash below has something to clash with and a
  // refusal that removed too much would show.
  States const before = Models();
  struct Case {
    const wchar_t* line;
    const wchar_t* says;
  } const cases[] = {
      {L"MODELATTACH models\\fake.pld \"\"", L"no model-review file"},
      {L"MODELATTACH models\\gone.pld \"\"", L"not there"},
      {L"MODELATTACH host.dwg \"\"", L"(.PLD or .PLC)"},
      {L"MODELATTACH models\\survey.plc Office", L"already exists for another file"},
      {L"MODELATTACH models\\survey.plc a|b", L"cannot name a model"},
  };
  // The fake and missing files fail only on loading, when the definition is already in the
  // dictionary; the other three are refused before the drawing changes.
  for (Case const& c : cases) {
    std::wstring const printed = Run(c.line, kEdError);
    EXPECT_NE(printed.find(c.says), std::wstring::npos) << Util::MakeNarrowString(printed);
    EXPECT_EQ(Models(), before) << Util::MakeNarrowString(c.line);
  }
}

TEST_F(ModelCommands, DetachErasesReferencesInEveryBlockThenTheDefinition) {
  Run(L"MODELATTACH models\\office.pld \"\"");
  Run(L"MODELATTACH models\\survey.plc \"\"");
  KrDbObjectId const office = ModelId(L"office");
  // The command places references in model space alone, so those in paper space and in a block are
  // added by hand, which makes 3 for office.
  KrDbObjectId const inLayout = AddReference(BlockNamed(KrDbDatabase::kPaperSpace), office);
  KrDbObjectId const inBlock = AddReference(BlockNamed(L"Furniture"), office);
  States const attached{{L"office", L"models\\office.pld", true, 3}, {L"survey", L"models\\survey.plc", true, 1}};
  ASSERT_EQ(Models(), attached);

  Run(L"MODELDETACH office");
  EXPECT_EQ(Models(), (States{{L"survey", L"models\\survey.plc", true, 1}})) << "the other model is untouched";
  EXPECT_TRUE(inLayout.isErased());
  EXPECT_TRUE(inBlock.isErased());
  EXPECT_TRUE(office.isErased());

  Run(L"UNDO \"\"");
  EXPECT_EQ(Models(), attached);
  EXPECT_FALSE(inBlock.isErased());
  // Detaches office again, so "*" has only survey left to match and the last command meets a
  // drawing without models.
  Run(L"REDO");
  Run(L"MODELDETACH *");
  EXPECT_EQ(Models(), States{});
  EXPECT_NE(Run(L"MODELDETACH nothing", kEdError).find(L"No model named nothing"), std::wstring::npos);
}

class ModelCommandsWithoutModule : public ModelSessionTest {
  // Starts the session without the module, so loading it on demand fails.
  bool WithModule() const override { return false; }
};

TEST_F(ModelCommandsWithoutModule, SayTheModuleIsMissing) {
  // File and name pass the earlier checks, so the refusal can come only from the missing module.
  std::wstring const printed = Run(L"MODELATTACH models\\office.pld \"\"", kEdError);
  EXPECT_NE(printed.find(L"KrBIMUnderlayZdx.zdx"), std::wstring::npos) << Util::MakeNarrowString(printed);
  EXPECT_EQ(Models(), States{});
}

}  // namespace
