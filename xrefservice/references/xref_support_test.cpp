// The small helpers of reference work: the DBMOD check, the symbol
// restore guard, opening reference files, and which graph builder is used.

#include <stdexcept>

#include <gtest/gtest.h>

#include "host/app/command_line.h"
#include "host/app/system_registry.h"
#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/util/path.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/module_registry/module_registry.h"
#include "xrefservice/references/check_dbmod.h"
#include "xrefservice/references/open_xref_files.h"
#include "xrefservice/references/symbol_restore.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/references/xref_graph_builders.h"

namespace {

// Puts the mechanical fixture's folder on the module path. The modules are only made available
// this way; a test that needs one loads it itself, so the behaviour without it can be checked
// first.
class XrefSupportTest : public KrxTesting::XrefProjectTest {
 protected:
  std::vector<std::wstring> ModulePath() const override {
    return {KrxTesting::HostFolder(KORV_MECHANICAL_FIXTURE_DIR)};
  }
};

TEST_F(XrefSupportTest, CheckDbmodClearsTheMarkOnlyWithTheMechanicalEngine) {
  Project().Drawing("host.dwg");
  KrDbDatabase& host = Open("host.dwg");
  // The mark is set by hand so that its clearing can be seen. Between the two CheckDBMOD calls
  // only the engine is loaded, so the different outcome comes from the engine.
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
    // The constructor restores the symbols at once and the end of this block destroys the guard,
    // so the check after the block sees what the destructor did.
    ZdxUtil::KrMeSymbolRestore const guard(a);
    EXPECT_TRUE(guard.isRestored());
    EXPECT_TRUE(a->originalXrefSymbolsRestored());
  }
  EXPECT_FALSE(a->originalXrefSymbolsRestored()) << "forwarded when the guard went";

  ZdxUtil::KrMeSymbolRestore guard;
  // A guard may be given a database that is not a reference: the call succeeds, nothing is
  // restored, and the forward that follows has nothing to undo and succeeds too.
  EXPECT_EQ(guard.restore(&host), Korv::eOk);
  EXPECT_FALSE(guard.isRestored()) << "not a reference database";
  EXPECT_EQ(guard.forward(), Korv::eOk);
  ZdxUtil::KrMeSymbolRestore later;
  EXPECT_EQ(later.restore(a), Korv::eOk);
  EXPECT_TRUE(later.isRestored());
  // A null database is accepted with eOk. After the single forward that follows, the symbols of
  // a.dwg are no longer restored and the guard says the same.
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
  // The null id is reported even though no opener is available here, so that status takes
  // precedence over the missing module.
  EXPECT_EQ(krdb::OpenXrefFile(KrDbObjectId(), true), Korv::eNullObjectId);
  EXPECT_EQ(krdb::OpenXrefFile(a, true), krdb::kXrefOpenerUnavailable) << "no KrXopen.qrx on the module path";
  // A service of that name that no module registered exports nothing.
  ASSERT_NE(krrxRegisterService(krdb::kOpenXrefService), nullptr);
  EXPECT_EQ(krdb::OpenXrefFiles({a}, false), krdb::kXrefOpenerUnavailable);
}

// With KrXopen.qrx on the module path: loaded on first use, its function
// found through the service and called, the reference's file opened.
class OpenXrefFilesTest : public KrxTesting::XrefProjectTest {
 protected:
  std::vector<std::wstring> ModulePath() const override { return {KrxTesting::HostFolder(KORV_XOPEN_DIR)}; }
};

TEST_F(OpenXrefFilesTest, TheOpeningModuleIsLoadedAndOpensTheFilesAsDocuments) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg");
  Project().Drawing("a.dwg");
  Project().Drawing("b.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrApDocManager& documents = *krDocManagerPtr();
  KrApDocument* const before = documents.curDocument();
  // Unless the service is absent at this point, the check after the call could not show that the
  // call itself loaded the module.
  ASSERT_FALSE(krrxServiceIsRegistered(krdb::kOpenXrefService));

  ASSERT_EQ(krdb::OpenXrefFiles({Block(host, L"A"), Block(host, L"B")}, false), Korv::eOk);
  EXPECT_TRUE(krrxServiceIsRegistered(krdb::kOpenXrefService)) << "loaded through the dynamic linker";
  // Three documents are host.dwg, a.dwg and b.dwg.
  ASSERT_EQ(documents.documentCount(), 3u);
  EXPECT_EQ(documents.curDocument(), before) << "not asked to make them current";
  // Here b.dwg already has a document, so the count must stay at three and only the current
  // document changes.
  ASSERT_EQ(krdb::OpenXrefFile(Block(host, L"B"), true), Korv::eOk);
  EXPECT_EQ(documents.documentCount(), 3u) << "a file shown already is not opened again";
  EXPECT_EQ(Util::Path::GetFileName(documents.curDocument()->fileName()), L"b.dwg");
}

// host -> A (a.dwg) -> B (b.dwg) -> back to a.dwg: with ghosts the builder
// breaks the cycle (the closing edge goes, from both its ends); without, the
// graph keeps it.
TEST_F(XrefSupportTest, TheHostsGraphBreaksCyclesOnlyWhenAskedToIncludeGhosts) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg").Attach(L"B", L"b.dwg");
  Project().Drawing("b.dwg").Attach(L"Back", L"a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  // Finds the first node by the file name of its database, not by block name, because a.dwg is
  // attached under two names here, A and Back. Nodes without a database are passed over, and the
  // result is null when none matches.
  auto node = [](KrDbXrefGraph const& graph, std::wstring const& file) -> KrDbXrefGraphNode const* {
    for (int i = 0; i < graph.numNodes(); ++i) {
      KrDbXrefGraphNode const* const candidate = graph.xrefNode(i);
      if (candidate->database() != nullptr && Util::Path::GetFileName(candidate->database()->fileName()) == file) {
        return candidate;
      }
    }
    return nullptr;
  };
  KrDbXrefGraph kept;
  ASSERT_EQ(krdb::GetHostDwgXrefGraph(host, kept, false), Korv::eOk);
  KrDbXrefGraphNode const* const a = node(kept, L"a.dwg");
  KrDbXrefGraphNode const* const b = node(kept, L"b.dwg");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->numOut(), 1);
  EXPECT_EQ(b->out(0), a);
  // The two incoming edges come from host.dwg and from b.dwg, the second one closing the cycle.
  EXPECT_EQ(a->numIn(), 2);

  // A second graph is filled, so the nodes found in the first are left alone.
  KrDbXrefGraph broken;
  ASSERT_EQ(krdb::GetHostDwgXrefGraph(host, broken, true), Korv::eOk);
  KrDbXrefGraphNode const* const brokenA = node(broken, L"a.dwg");
  KrDbXrefGraphNode const* const brokenB = node(broken, L"b.dwg");
  ASSERT_NE(brokenA, nullptr);
  ASSERT_NE(brokenB, nullptr);
  EXPECT_EQ(brokenB->numOut(), 0);
  // Only the edge from b.dwg back to a.dwg goes; the one from a.dwg to b.dwg has to stay, or b.dwg
  // would be cut off from the host drawing.
  ASSERT_EQ(brokenA->numOut(), 1);
  EXPECT_EQ(brokenA->out(0), brokenB);
  EXPECT_EQ(brokenA->numIn(), 1) << "the closing edge is taken from both its ends";
}

TEST_F(XrefSupportTest, TheMechanicalVerticalBuildsTheGraphsWhenPresent) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbXrefGraph graph;
  ASSERT_EQ(ZdxUtil::GetXrefGraph(host, graph, true), Korv::eOk);
  EXPECT_EQ(graph.numNodes(), 2);
  // The graph is passed on without a reset and still ends with two nodes, host.dwg and a.dwg, so a
  // second build does not pile nodes up.
  ASSERT_EQ(ZdxUtil::GetHostDwgXrefGraph(host, graph, true), Korv::eOk);
  EXPECT_EQ(graph.numNodes(), 2);

  ASSERT_TRUE(Module::Load(Module::kKrme, true));
  ASSERT_TRUE(Module::Load(Module::kKrmAddin, true));
  // Cleared so that the text read below holds only what the next two calls print.
  Korv::App::CommandLine::Clear();
  graph.reset();
  // The statuses are dropped because the names printed on the command line tell which builder ran.
  static_cast<void>(ZdxUtil::GetXrefGraph(host, graph, true));
  static_cast<void>(ZdxUtil::GetHostDwgXrefGraph(host, graph, false));
  std::wstring const said = Korv::App::CommandLine::Text();
  EXPECT_NE(said.find(L"kredMechGetCurDwgXrefGraph"), std::wstring::npos) << Util::MakeNarrowString(said);
  EXPECT_NE(said.find(L"krdbMechGetHostDwgXrefGraph"), std::wstring::npos) << Util::MakeNarrowString(said);
  EXPECT_EQ(graph.numNodes(), 2) << "the vertical builds its graph of the same drawings";
  // The host's own builder stays reachable.
  ASSERT_EQ(krdb::GetHostDwgXrefGraph(host, graph, true), Korv::eOk);
  EXPECT_EQ(graph.numNodes(), 2);
}

}  // namespace
