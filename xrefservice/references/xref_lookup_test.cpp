/*
 * Tests the look-ups from a file path to a block id, a block name or a loaded database, against
 * small projects written to disk and opened as host drawings. The first test compares the three
 * block look-ups, which break ties differently when two blocks name one file; the rest run the
 * graph search over nested, shared, laddered and cyclic drawings. Each test declares its drawings
 * before Open, which writes the project.
 */
#include "xrefservice/references/xref_lookup.h"

#include <chrono>
#include <cwctype>
#include <string>

#include <gtest/gtest.h>

#include "host/xref/xref_graph.h"
#include "xrefservice/references/xref_path.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

using Korv::Testing::AttachOptions;
using Util::AbsoluteFilePath;

class XrefLookupTest : public KrxTesting::XrefProjectTest {};

TEST_F(XrefLookupTest, AReferenceNamedAfterItsFileWinsTheIdLookup) {
  // Two references to lib\part.dwg; "Other" comes first in every order.
  Project()
      .Drawing("host.dwg")
      .Attach(L"Other", L"lib\\part.dwg")
      .Attach(L"part", L"lib\\part.dwg")
      .Attach(L"Alias", L"lib\\solo.dwg", AttachOptions{.overlay = true});
  Project().Drawing("lib/part.dwg");
  Project().Drawing("lib/solo.dwg");
  KrDbDatabase& host = Open("host.dwg");
  std::wstring const part = Project().Host("lib\\part.dwg");
  std::wstring const solo = Project().Host("lib\\solo.dwg");

  // The first pass takes only blocks called "part", the path's base name, so "Other" is passed
  // over although it resolves to the same file.
  EXPECT_EQ(ZdxUtil::GetXrefObjectId(host, part), Block(host, L"part"));
  // No block is called "solo", so the first pass finds nothing and the second, which ignores
  // names, returns "Alias".
  EXPECT_EQ(ZdxUtil::GetXrefObjectId(host, solo), Block(host, L"Alias")) << "else the first of any name";
  EXPECT_TRUE(ZdxUtil::GetXrefObjectId(host, Project().Host("none.dwg")).isNull());

  // This look-up has no pass by name, so index order alone decides and the answer differs from the
  // id look-up above.
  EXPECT_EQ(ZdxUtil::BlockTableRecord::GetXrefBtrName(host, part), L"Other") << "first in graph order";
  EXPECT_EQ(ZdxUtil::BlockTableRecord::GetXrefBtrName(host, Util::MakeWideString(Util::MakeNarrowString(solo))),
            L"Alias");
  EXPECT_EQ(ZdxUtil::BlockTableRecord::GetXrefBtrName(host, L"Z:\\none.dwg"), L"");

  EXPECT_EQ(ZdxUtil::BlockTableRecord::GetObjectId(host, AbsoluteFilePath(part)), Block(host, L"Other"));
  EXPECT_EQ(ZdxUtil::BlockTableRecord::GetObjectId(host, AbsoluteFilePath(solo)), Block(host, L"Alias"))
      << "overlays are references too";
  // File names compare without regard to case.
  std::wstring upper = part;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  EXPECT_EQ(ZdxUtil::BlockTableRecord::GetObjectId(host, AbsoluteFilePath(upper)), Block(host, L"Other"));
  EXPECT_TRUE(ZdxUtil::BlockTableRecord::GetObjectId(host, AbsoluteFilePath(L"Z:\\none.dwg")).isNull());
}

TEST_F(XrefLookupTest, FindXrefDatabaseSearchesNestedAndSharedDrawings) {
  // host -> A, B; A -> S; B -> S; S -> T.
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg");
  Project().Drawing("a.dwg").Attach(L"S", L"s.dwg");
  Project().Drawing("b.dwg").Attach(L"S", L"s.dwg");
  Project().Drawing("s.dwg").Attach(L"T", L"t.dwg");
  Project().Drawing("t.dwg");
  Project().Drawing("alone.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbDatabase const* const s = Loaded(Block(*Loaded(Block(host, L"A")), L"S"));
  KrDbDatabase const* const t = Loaded(Block(*s, L"T"));
  ASSERT_NE(t, nullptr);

  EXPECT_EQ(ZdxUtil::FindXrefDatabase(&host, AbsoluteFilePath(Project().Host("t.dwg"))), t);
  EXPECT_EQ(ZdxUtil::FindXrefDatabase(&host, AbsoluteFilePath(Project().Host("S.DWG"))), s);
  // The search compares only nodes reached over an edge, and no drawing here attaches the host, so
  // its own path matches nothing.
  EXPECT_EQ(ZdxUtil::FindXrefDatabase(&host, AbsoluteFilePath(Project().Host("host.dwg"))), nullptr)
      << "the root is no reference";
  EXPECT_EQ(ZdxUtil::FindXrefDatabase(nullptr, AbsoluteFilePath(Project().Host("t.dwg"))), nullptr);

  KrDbXrefGraph graph;
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host, graph), Korv::eOk);
  EXPECT_EQ(ZdxUtil::FindXrefDatabase(AbsoluteFilePath(Project().Host("t.dwg")), graph), t);

  KrDbDatabase& alone = Open("alone.dwg");
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&alone, graph), Korv::eOk);
  ASSERT_EQ(graph.numNodes(), 1);
  // A graph of one node returns null before the walk begins.
  EXPECT_EQ(ZdxUtil::FindXrefDatabase(AbsoluteFilePath(Project().Host("alone.dwg")), graph), nullptr);
}

TEST_F(XrefLookupTest, FindXrefDatabaseVisitsASharedDrawingOnce) {
  // A ladder of 40 rungs: both drawings of each rung attach both of the
  // next. There are 2^40 routes to the last rung; a search that followed
  // each of them would never end.
  constexpr int kRungs = 40;
  // name(0, 'l') gives "r0l.dwg", the spelling the host's attachments below use.
  auto name = [](int rung, char side) { return "r" + std::to_string(rung) + side + ".dwg"; };
  Project().Drawing("host.dwg").Attach(L"L0", L"r0l.dwg").Attach(L"R0", L"r0r.dwg");
  for (int rung = 0; rung < kRungs; ++rung) {
    for (char const side : {'l', 'r'}) {
      auto& drawing = Project().Drawing(name(rung, side));
      // The last rung is still declared, as the rung above attaches it, but it attaches nothing
      // itself.
      if (rung + 1 == kRungs) continue;
      drawing.Attach(L"L", Util::MakeWideString(name(rung + 1, 'l')))
          .Attach(L"R", Util::MakeWideString(name(rung + 1, 'r')));
    }
  }
  // Rung 0 sits one level below the host and rung 39 forty levels below, so a limit of 41 leaves
  // room for the whole ladder.
  Korv::Xref::Settings::Instance().SetMaxNestingDepth(kRungs + 1);
  KrDbDatabase& host = Open("host.dwg");
  KrDbXrefGraph graph;
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host, graph), Korv::eOk);
  // Two drawings on each of 40 rungs plus the root make 81 nodes: a shared drawing is one node,
  // however many attach it.
  ASSERT_EQ(graph.numNodes(), 2 * kRungs + 1);

  auto const start = std::chrono::steady_clock::now();
  // A path that matches nothing forces the search through the whole graph, the costliest case.
  EXPECT_EQ(ZdxUtil::FindXrefDatabase(AbsoluteFilePath(Project().Host("missing.dwg")), graph), nullptr);
  KrDbDatabase const* const last = ZdxUtil::FindXrefDatabase(AbsoluteFilePath(Project().Host(name(kRungs - 1, 'r'))), graph);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(krdb::OriginalXrefFullPathFor(*last), Project().Host(name(kRungs - 1, 'r')));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(XrefLookupTest, FindXrefDatabaseEndsOnACycle) {
  // a.dwg and b.dwg attach each other; the graph keeps the cycle's edge.
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg").Attach(L"B", L"b.dwg");
  Project().Drawing("b.dwg").Attach(L"A", L"a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbXrefGraph graph;
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host, graph), Korv::eOk);
  // A leads to B and B back to A, which has been seen, so the walk runs out of edges and returns
  // null.
  EXPECT_EQ(ZdxUtil::FindXrefDatabase(AbsoluteFilePath(Project().Host("c.dwg")), graph), nullptr);
  EXPECT_NE(ZdxUtil::FindXrefDatabase(AbsoluteFilePath(Project().Host("b.dwg")), graph), nullptr);
}

}  // namespace
