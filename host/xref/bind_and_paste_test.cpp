// BIND and the clipboard commands, through the host's command processor:
// what they make in the drawing, and that undo takes it back.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/command_processor.h"
#include "host/app/document_manager.h"
#include "host/app/result_buffer.h"
#include "host/app/session.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/testing/no_open_objects.h"
#include "host/util/path.h"
#include "host/util/strings.h"
#include "host/xref/reference_set.h"
#include "host/xref/testing/project_builder.h"

namespace {

using Korv::App::CommandProcessor;

// Gives each test a fresh project, opened in a session of its own. host.dwg attaches Plan and
// Site, Site attaches Grid in turn, and Plan brings a block of its own, Door. This covers a
// reference that can be bound and one that cannot because of what it attaches.
class BindAndPaste : public Korv::Testing::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    // The clipboard file goes into the project's folder.
    setenv("TMPDIR", project_.Native("").c_str(), 1);
    project_.Drawing("host.dwg").Attach(L"Plan", L"plan.dwg").Attach(L"Site", L"site.dwg");
    project_.Drawing("plan.dwg").Block(L"Door", 2);
    project_.Drawing("site.dwg").Attach(L"Grid", L"grid.dwg");
    project_.Drawing("grid.dwg");
    project_.Drawing("other.dwg");
    project_.Write();
    // Comes after Write, since OPEN needs the drawing's file in place.
    Run(L"OPEN \"" + project_.Host("host.dwg") + L"\"");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    LedgerTest::TearDown();
  }

  // The command line is cleared first, so the text shown with a failed expectation comes from this
  // line alone.
  void Run(std::wstring const& line, int expected = kEdNormal) {
    Korv::App::CommandLine::Clear();
    EXPECT_EQ(CommandProcessor::RunLine(line), expected) << Util::MakeNarrowString(line) << "\n"
                                                         << Util::MakeNarrowString(Korv::App::CommandLine::Text());
  }
  KrDbDatabase& Drawing() const { return *session_.documents().curDocument()->database(); }

  // The drawing's blocks as "name" or "name=path" for a reference's, but
  // the layouts, in table order.
  std::wstring Blocks() const {
    std::wstring text;
    KrDbBlockTable* table = nullptr;
    if (Drawing().getBlockTable(table, KrDb::kForRead) != Korv::eOk) return text;
    std::vector<KrDbObjectId> const ids = table->recordIds();
    table->close();
    for (KrDbObjectId const id : ids) {
      KrDbBlockTableRecord* block = nullptr;
      if (krdbOpenObject(block, id, KrDb::kForRead) != Korv::eOk) continue;
      if (!block->isLayout()) {
        KrDbObjectIdArray instances;
        block->getBlockReferenceIds(instances);
        // The number after "x" counts the references to the block: "Planx2=plan.dwg" is a
        // reference inserted twice.
        text += (text.empty() ? L"" : L" ") + block->name() + L"x" + std::to_wstring(instances.size());
        if (block->isFromExternalReference()) text += L"=" + Util::Path::GetFileName(block->pathName());
      }
      block->close();
    }
    return text;
  }
  // Nested references count too: with host.dwg current this is 3, for Plan, Site and Grid.
  std::size_t LoadedCount() const { return Korv::Xref::ReferencesOf(Drawing()).Databases().size(); }

  // Declared before the session, so it is destroyed after it.
  Korv::Testing::ProjectBuilder project_;
  Korv::App::Session session_;
};

TEST_F(BindAndPaste, ABoundReferenceBecomesABlockWithItsDrawingsBlocksAndUndoMakesItAReferenceAgain) {
  std::wstring const before = Blocks();
  std::size_t const loaded = LoadedCount();
  Run(L"BIND Plan");
  // Plan has lost its path, and its Door arrives as Plan$0$Door with both insertions, now held by
  // the host's blocks. Only plan.dwg is let go, so the loaded count falls from 3 to 2.
  EXPECT_EQ(Blocks(), L"Planx1 Sitex1=site.dwg Plan$0$Doorx2");
  EXPECT_EQ(LoadedCount(), loaded - 1);
  Run(L"U");
  EXPECT_EQ(Blocks(), before);
  EXPECT_EQ(LoadedCount(), loaded);
  // Site attaches Grid: binding it alone would leave Grid behind.
  Run(L"-XREF Bind Site", kEdError);
  // A name that matches no reference fails as well; the check below covers both refusals, neither
  // of which may change the blocks.
  Run(L"BIND Nothing", kEdError);
  EXPECT_EQ(Blocks(), before);
}

TEST_F(BindAndPaste, PastingAppendsInstancesAndAttachesTheReferencesADrawingLacks) {
  Run(L"PASTECLIP", kEdError);  // nothing copied yet
  Run(L"COPYCLIP ALL \"\"");
  Run(L"PASTECLIP");
  // The drawing has both references already, so pasting adds an instance to each and no new block.
  EXPECT_EQ(Blocks(), L"Planx2=plan.dwg Sitex2=site.dwg");
  Run(L"U");
  EXPECT_EQ(Blocks(), L"Planx1=plan.dwg Sitex1=site.dwg");

  // Makes other.dwg the current drawing, which Blocks and LoadedCount read from here on. What was
  // copied from host.dwg has to outlast the switch.
  Run(L"OPEN \"" + project_.Host("other.dwg") + L"\"");
  Run(L"PASTEORIG");
  EXPECT_EQ(Blocks(), L"Planx1=plan.dwg Sitex1=site.dwg");
  EXPECT_EQ(LoadedCount(), 3u);  // Plan, Site and what Site attaches
  Run(L"U");
  EXPECT_EQ(Blocks(), L"");
  EXPECT_EQ(LoadedCount(), 0u);

  Run(L"PASTEBLOCK");
  // PASTEBLOCK wraps what it pastes in one new block, A$C1, inserted once; the references are
  // attached beside it.
  EXPECT_EQ(Blocks(), L"A$C1x1 Planx1=plan.dwg Sitex1=site.dwg");
}

}  // namespace
