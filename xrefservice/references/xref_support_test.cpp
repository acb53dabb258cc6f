// The small helpers of reference work: the DBMOD check, the symbol
// restore guard, opening reference files, and which graph builder is used.

#include <stdexcept>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/system_registry.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/module_registry/module_registry.h"
#include "xrefservice/references/check_dbmod.h"
#include "xrefservice/references/open_xref_files.h"
#include "xrefservice/references/symbol_restore.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/references/xref_graph_builders.h"

namespace {

class XrefSupportTest : public KrxTesting::XrefProjectTest {
 protected:
  std::vector<std::wstring> ModulePath() const override {
    return {KrxTesting::HostFolder(KORV_MECHANICAL_FIXTURE_DIR)};
  }
};

TEST_F(XrefSupportTest, CheckDbmodClearsTheMarkOnlyWithTheMechanicalEngine) {
  Project().Drawing("host.dwg");
  KrDbDatabase& host = Open("host.dwg");
  host.setDbmod(1);
  ZdxUtil::CheckDBMOD();
  EXPECT_EQ(host.dbmod(), 1) << "no engine";
  ASSERT_TRUE(Module::Load(Module::kKrme, true));
  ZdxUtil::CheckDBMOD();
  EXPECT_EQ(host.dbmod(), 0);
}

TEST_F(XrefSupportTest, SymbolRestoreIsMatchedByOneForward) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbDatabase* const a = Loaded(Block(host, L"A"));
  ASSERT_NE(a, nullptr);
  {
    ZdxUtil::KrMeSymbolRestore const guard(a);
    EXPECT_TRUE(guard.isRestored());
    EXPECT_TRUE(a->originalXrefSymbolsRestored());
  }
  EXPECT_FALSE(a->originalXrefSymbolsRestored()) << "forwarded when the guard went";

  ZdxUtil::KrMeSymbolRestore guard;
  EXPECT_EQ(guard.restore(&host), Korv::eOk);
  EXPECT_FALSE(guard.isRestored()) << "not a reference database";
  EXPECT_EQ(guard.forward(), Korv::eOk);
  ZdxUtil::KrMeSymbolRestore later;
  EXPECT_EQ(later.restore(a), Korv::eOk);
  EXPECT_TRUE(later.isRestored());
  EXPECT_EQ(later.restore(nullptr), Korv::eOk);
  EXPECT_EQ(later.forward(), Korv::eOk);
  EXPECT_FALSE(a->originalXrefSymbolsRestored());
  EXPECT_FALSE(later.isRestored());
}

TEST_F(XrefSupportTest, OpeningReferenceFilesNeedsTheOpeningModule) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbObjectId const a = Block(host, L"A");
  EXPECT_EQ(krdb::OpenXrefFile(KrDbObjectId(), true), Korv::eNullObjectId);
  EXPECT_EQ(krdb::OpenXrefFile(a, true), krdb::kXrefOpenerUnavailable) << "no KrXopen.qrx on the module path";
  // A service of that name that no module registered exports nothing.
  ASSERT_NE(krrxRegisterService(krdb::kOpenXrefService), nullptr);
  EXPECT_EQ(krdb::OpenXrefFiles({a}, false), krdb::kXrefOpenerUnavailable);
}

TEST_F(XrefSupportTest, TheMechanicalVerticalBuildsTheGraphsWhenPresent) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbXrefGraph graph;
  ASSERT_EQ(ZdxUtil::GetXrefGraph(host, graph, true), Korv::eOk);
  EXPECT_EQ(graph.numNodes(), 2);
  ASSERT_EQ(ZdxUtil::GetHostDwgXrefGraph(host, graph, true), Korv::eOk);
  EXPECT_EQ(graph.numNodes(), 2);

  ASSERT_TRUE(Module::Load(Module::kKrme, true));
  ASSERT_TRUE(Module::Load(Module::kKrmAddin, true));
  Korv::App::CommandLine::Clear();
  graph.reset();
  static_cast<void>(ZdxUtil::GetXrefGraph(host, graph, true));
  static_cast<void>(ZdxUtil::GetHostDwgXrefGraph(host, graph, false));
  std::wstring const said = Korv::App::CommandLine::Text();
  EXPECT_NE(said.find(L"kredMechGetCurDwgXrefGraph"), std::wstring::npos) << Util::MakeNarrowString(said);
  EXPECT_NE(said.find(L"krdbMechGetHostDwgXrefGraph"), std::wstring::npos) << Util::MakeNarrowString(said);
  EXPECT_EQ(graph.numNodes(), 0) << "the host's builder was not used";
  // The host's own builder stays reachable.
  ASSERT_EQ(krdb::GetHostDwgXrefGraph(host, graph, true), Korv::eOk);
  EXPECT_EQ(graph.numNodes(), 2);
}

}  // namespace
