/*
 * Checks the drawing file helpers: the name tests run on plain texts, the others on the host
 * fixture. Tests that need drawings describe them with ProjectBuilder and call Write() before the
 * first read or open, then get the path to pass from Host(). The cases put refused input next to
 * accepted input, so that a helper that gave one answer for everything would fail.
 */
#include "xrefservice/drawingfiles/drawing_files.h"

#include <cwctype>
#include <string>

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/database.h"
#include "host/xref/testing/project_builder.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/references/xref_graph_builders.h"
#include "xrefservice/testing/host_session.h"

namespace {

class DrawingFilesTest : public KrxTesting::HostTest {};

TEST(DrawingFileNames, TemporaryFilesOfTheHostAreToldByNameWhateverTheCase) {
  struct Case {
    const wchar_t* name;
    bool wblock;
    bool autosave;
  };
  // Near misses stand beside the hits: the right prefix with .dxf, the prefix in mid-name or only
  // in the folder, and "plan.sv$.dwg", whose last extension is .dwg and which is therefore no
  // automatic save.
  Case const cases[] = {
      {L"C:\\tmp\\A$C1F2.dwg", true, false},   {L"C:\\tmp\\a$c1f2.DWG", true, false},
      {L"C:\\tmp\\a$c1f2.dxf", false, false},  {L"C:\\tmp\\plan_A$C.dwg", false, false},
      {L"C:\\A$C\\plan.dwg", false, false},    {L"C:\\tmp\\plan_1_2_3.sv$", false, true},
      {L"C:\\tmp\\PLAN.SV$", false, true},     {L"C:\\tmp\\plan", false, false},
      {L"C:\\tmp\\plan.sv$.dwg", false, false}, {L"", false, false},
  };
  for (Case const& c : cases) {
    // One loop runs all the rows, so a failure has to print the name to tell which row it was.
    EXPECT_EQ(ZdxUtil::IsWblockFile(c.name), c.wblock) << testing::PrintToString(std::wstring(c.name));
    EXPECT_EQ(ZdxUtil::IsAutoSave(c.name), c.autosave) << testing::PrintToString(std::wstring(c.name));
  }
  EXPECT_FALSE(ZdxUtil::IsWblockFile(nullptr));
  EXPECT_FALSE(ZdxUtil::IsAutoSave(nullptr));
}

TEST_F(DrawingFilesTest, ASaveToAnotherFileThanTheDrawingsOwnGoesToATemporaryFile) {
  Korv::Testing::ProjectBuilder project;
  project.Drawing("plan.dwg");
  project.Write();
  KrDbDatabase unnamed(true);
  // A database without a file name has nothing to compare with, so the answer is false whatever
  // the target.
  EXPECT_FALSE(ZdxUtil::IsSaveToTemp(&unnamed, L"C:\\plan.dwg"));
  EXPECT_FALSE(ZdxUtil::IsSaveToTemp(nullptr, L"C:\\plan.dwg"));

  KrDbDatabase plan(false);
  std::wstring const own = project.Host("plan.dwg");
  ASSERT_EQ(ZdxUtil::readDwgFile(plan, own, KrDb::kForRead, false, L""), Korv::eOk);
  // The same path in capitals must still count as the drawing's own file.
  std::wstring upper = own;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  EXPECT_FALSE(ZdxUtil::IsSaveToTemp(&plan, own.c_str()));
  EXPECT_FALSE(ZdxUtil::IsSaveToTemp(&plan, upper.c_str()));
  EXPECT_TRUE(ZdxUtil::IsSaveToTemp(&plan, (own + L".sv$").c_str()));

  // A file that is not a drawing: the host's status, the database as it was.
  KrDbDatabase other(false);
  EXPECT_NE(ZdxUtil::readDwgFile(other, own + L".missing", KrDb::kForRead, false, L"secret"), Korv::eOk);
}

TEST_F(DrawingFilesTest, AnObjectIsInAnAttachedDrawingOnlyWhenTheDrawingHasReferences) {
  Korv::Testing::ProjectBuilder project;
  project.Drawing("host.dwg").Attach(L"Site", L"site.dwg");
  project.Drawing("site.dwg");
  project.Drawing("alone.dwg");
  project.Write();

  KrApDocument* alone = nullptr;
  ASSERT_EQ(krDocManagerPtr()->openDocument(project.Host("alone.dwg").c_str(), alone), Korv::eOk);
  // The object belongs to the very drawing asked about, yet the answer is false: alone.dwg gives a
  // graph of one node, and the node count ends the search.
  EXPECT_FALSE(ZdxUtil::IsObjectInXref(alone->database(), alone->database()->blockTableId()));

  KrApDocument* host = nullptr;
  ASSERT_EQ(krDocManagerPtr()->openDocument(project.Host("host.dwg").c_str(), host), Korv::eOk);
  KrDbXrefGraph graph;
  ASSERT_EQ(ZdxUtil::GetXrefGraph(*host->database(), graph, true), Korv::eOk);
  // The nodes are host.dwg and site.dwg; alone.dwg is open as well, but nothing attaches it, so it
  // is not counted.
  ASSERT_EQ(graph.numNodes(), 2);
  KrDbDatabase const* const site = graph.xrefNode(1)->database();
  ASSERT_NE(site, nullptr);
  EXPECT_TRUE(ZdxUtil::IsObjectInXref(host->database(), site->blockTableId()));
  // An object of a drawing outside the graph, a null id.
  EXPECT_FALSE(ZdxUtil::IsObjectInXref(host->database(), alone->database()->blockTableId()));
  EXPECT_FALSE(ZdxUtil::IsObjectInXref(host->database(), KrDbObjectId()));
  // The id is a good one here; the null host database alone gives false, before a graph is built.
  EXPECT_FALSE(ZdxUtil::IsObjectInXref(nullptr, site->blockTableId()));
}

TEST_F(DrawingFilesTest, SymbolNamesFollowTheHostsRulesAndAReferenceBarIsRefused) {
  EXPECT_TRUE(ZdxUtil::ValidateSymbolNames(L"Door-90"));
  EXPECT_FALSE(ZdxUtil::ValidateSymbolNames(L"Site|Door"));
  EXPECT_FALSE(ZdxUtil::ValidateSymbolNames(L""));
  EXPECT_FALSE(ZdxUtil::ValidateSymbolNames(L"a<b"));
}

}  // namespace
