// The listing of a drawing's underlays and point clouds, with the status
// each state of a definition gives.

#include "xrefservice/underlays/reference_listing.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/app/input.h"
#include "host/db/dictionary.h"
#include "host/db/block_table_record.h"
#include "host/underlays/testing/sample_files.h"
#include "host/underlays/underlay_definition.h"
#include "host/underlays/underlay_reference.h"
#include "host/util/strings.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

namespace Samples = Korv::Underlays::Testing;
using Coffra::FileDataStatus;

// Drives the listing through command lines, so the definitions reach their states by attaching,
// unloading, reloading and undoing.
class ReferenceListing : public KrxTesting::XrefProjectTest {
 protected:
  // The text is cleared first, so a failure message shows what this line printed and nothing
  // earlier. A failed ASSERT leaves Run alone: the test is marked failed but goes on with its next
  // line.
  void Run(std::wstring const& line) {
    Korv::App::CommandLine::Clear();
    ASSERT_EQ(Korv::App::CommandProcessor::RunLine(line), kEdNormal)
        << Util::MakeNarrowString(line) << "\n" << Util::MakeNarrowString(Korv::App::CommandLine::Text());
  }
};

TEST_F(ReferenceListing, EachDefinitionComesWithItsFileTypeNameAndStatus) {
  Project().Drawing("host.dwg");
  Project().WriteText("shown.pdf", Samples::PdfFile(2));
  Project().WriteText("gone.pdf", Samples::PdfFile(1));
  Project().WriteText("set.dwfx", Samples::DwfxPackage({"S-1"}));
  Project().WriteText("plan.dgn", Samples::DgnFile());
  Project().WriteText("survey.pcg", Samples::LasFile(3));
  Project().WriteText("east.yks", Samples::LasFile(1));
  KrDbDatabase& host = Open("host.dwg");
  Run(L"PDFATTACH shown.pdf 2");
  Run(L"PDFATTACH gone.pdf 1");
  Run(L"DWFATTACH set.dwfx S-1");
  Run(L"-DWF Unload *");
  Run(L"POINTCLOUDATTACH survey.pcg");
  Run(L"POINTCLOUDATTACH east.yks");
  // The undo has to bring back the definition together with the entity that shows it; otherwise
  // east would be missing below or list as Unreferenced.
  Run(L"-POINTCLOUD Detach east");
  Run(L"U");
  Run(L"-POINTCLOUD Unload east");
  // Deleting the file is not enough, since UnderlayStatus asks isLoaded before it looks at names.
  // The reload drops the loaded state and then finds no file, and Run still expects the command to
  // end normally.
  std::filesystem::remove(Project().Native("gone.pdf"));
  Run(L"-PDF Reload gone-1");
  // PointCloudStatus goes by the active name, so the reload is needed after the file is gone: it
  // must leave that name empty for east to turn from Unloaded into NotFound.
  std::filesystem::remove(Project().Native("east.yks"));
  Run(L"-POINTCLOUD Reload east");

  struct Expected {
    Attachment::FileType::Enum type;
    std::wstring display;
    // The file within the project, or empty where the loop is not to compare the full name.
    std::string file;
    FileDataStatus::Value status;
  };
  std::vector<Expected> const expected{
      {Attachment::FileType::DwfUnderlay, L"set-S-1", "set.dwfx", FileDataStatus::Unloaded},
      {Attachment::FileType::PdfUnderlay, L"shown-2", "shown.pdf", FileDataStatus::Loaded},
      {Attachment::FileType::PdfUnderlay, L"gone-1", "", FileDataStatus::NotFound},
      {Attachment::FileType::PointCloud, L"survey", "survey.pcg", FileDataStatus::Loaded},
      {Attachment::FileType::PointCloudEx, L"east", "", FileDataStatus::NotFound},
  };
  std::vector<Attachment::FileData> const records = ZdxUtil::ListUnderlaysAndPointClouds(host);
  // An ASSERT, because the loop indexes both lists by the same number.
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].FileType(), expected[i].type) << i;
    EXPECT_EQ(records[i].DisplayName(), expected[i].display) << i;
    EXPECT_EQ(records[i].FileDataStatus(), expected[i].status) << i;
    if (!expected[i].file.empty()) {
      EXPECT_EQ(records[i].FullFileName(), Project().Host(expected[i].file)) << i;
    }
  }
  // A file not found is named as the drawing saved it.
  EXPECT_EQ(records[2].FullFileName(), L"gone.pdf");
}

// Without KrDgnIO.zdx on the module path a DGN underlay cannot be
// attached, and one that a drawing brings along lists as unresolved.
TEST_F(ReferenceListing, DgnWithoutItsModuleIsUnresolved) {
  Project().Drawing("host.dwg");
  Project().WriteText("plan.dgn", Samples::DgnFile());
  KrDbDatabase& host = Open("host.dwg");
  Korv::App::CommandLine::Clear();
  // Calls RunLine directly, as Run would take the expected error for a failure.
  EXPECT_EQ(Korv::App::CommandProcessor::RunLine(L"DGNATTACH plan.dgn \"\""), kEdError);
  EXPECT_NE(Korv::App::CommandLine::Text().find(L"KrDgnIO.zdx"), std::wstring::npos);
  // The refused attach must leave no definition behind.
  EXPECT_TRUE(ZdxUtil::ListUnderlaysAndPointClouds(host).empty());

  // As a drawing made where DGN is read would hold it.
  KrDbObjectId const dictionaryId = Korv::Underlays::DefinitionDictionaryId(host, KrDbDgnDefinition::desc(), true);
  KrDbDictionary* dictionary = nullptr;
  ASSERT_EQ(krdbOpenObject(dictionary, dictionaryId, KrDb::kForWrite), Korv::eOk);
  auto* const definition = new KrDbDgnDefinition;
  definition->setSourceFileName(L"plan.dgn");
  KrDbObjectId id;
  // setAt hands back the id that the reference and the later open need. No ScopedOpen holds these
  // objects, so each is closed by hand.
  ASSERT_EQ(dictionary->setAt(L"plan-Default", definition, id), Korv::eOk);
  definition->close();
  dictionary->close();
  auto* const reference = new KrDbDgnReference;
  reference->setDefinitionId(id);
  KrDbBlockTableRecord* space = nullptr;
  ASSERT_EQ(krdbOpenObject(space, host.modelSpaceId(), KrDb::kForWrite), Korv::eOk);
  KrDbObjectId referenceId;
  ASSERT_EQ(space->appendKrDbEntity(referenceId, reference), Korv::eOk);
  reference->close();
  space->close();
  KrDbDgnDefinition* shown = nullptr;
  ASSERT_EQ(krdbOpenObject(shown, id, KrDb::kForWrite), Korv::eOk);
  // setDefinitionId links the reference to the definition; this adds the link back, the one
  // MarkShowingBlockReferences follows to find references.
  shown->addPersistentReactor(referenceId);
  shown->close();
  std::vector<Attachment::FileData> const records = ZdxUtil::ListUnderlaysAndPointClouds(host);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FileType(), Attachment::FileType::DgnUnderlay);
  // UnderlayStatus settles on this before it counts entities or asks whether the definition is
  // loaded.
  EXPECT_EQ(records[0].FileDataStatus(), FileDataStatus::Unresolved);
}

}  // namespace
