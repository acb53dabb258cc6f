/*
 * Runs the climb on small projects of drawings that attach each other, and reads each database's
 * modification state to see whose insertions were touched. One graph is a diamond, where two
 * routes meet at the same node, and the other is a cycle.
 */
#include "xrefservice/references/block_regeneration.h"

#include <gtest/gtest.h>

#include "host/xref/xref_graph.h"
#include "xrefservice/references/testing/xref_project_test.h"

namespace {

class BlockRegenerationTest : public KrxTesting::XrefProjectTest {};

TEST_F(BlockRegenerationTest, ANestedReferenceRegeneratesItsFirstLevelAncestors) {
  // host -> A -> C and host -> B -> C: C's own references lie in a.dwg and
  // b.dwg, which are not regenerated; A's and B's in the host drawing are.
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg");
  Project().Drawing("a.dwg").Attach(L"C", L"c.dwg");
  Project().Drawing("b.dwg").Attach(L"C", L"c.dwg");
  Project().Drawing("c.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbDatabase* const a = Loaded(Block(host, L"A"));
  ASSERT_NE(a, nullptr);
  KrDbXrefGraph graph;
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host, graph), Korv::eOk);
  // C is looked up through the database of A because its block is nested there. Both routes lead
  // to the one node, hence its two incoming edges.
  KrDbXrefGraphNode* const c = graph.xrefNode(Loaded(Block(*a, L"C")));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->numIn(), 2);
  // Starting from 0 is what lets the non-zero value after the call be put down to the
  // regeneration.
  ASSERT_EQ(host.dbmod(), 0);

  EXPECT_EQ(ZdxUtil::BlockTableRecord::RegenCurrentAndAncestorBlockRefs(c), Korv::eOk);
  EXPECT_NE(host.dbmod(), 0) << "A's and B's insertions were touched";
  EXPECT_EQ(a->dbmod(), 0) << "C is not first level: its insertions are left alone";

  EXPECT_EQ(ZdxUtil::BlockTableRecord::RegenCurrentAndAncestorBlockRefs(nullptr), 506);
  EXPECT_EQ(ZdxUtil::BlockTableRecord::RegenBlockReferences(KrDbObjectId()), 15);
  // Model space is no xref, but RegenBlockReferences does not ask what kind of block the id names.
  EXPECT_EQ(ZdxUtil::BlockTableRecord::RegenBlockReferences(host.modelSpaceId()), Korv::eOk);
}

TEST_F(BlockRegenerationTest, AClimbThroughACycleEnds) {
  Project().Drawing("host.dwg").Attach(L"A", L"a.dwg");
  Project().Drawing("a.dwg").Attach(L"B", L"b.dwg");
  // Closes the loop: climbing from A through B leads back to A, so the walk ends only because
  // visited nodes are not pushed again.
  Project().Drawing("b.dwg").Attach(L"A", L"a.dwg");
  KrDbDatabase& host = Open("host.dwg");
  KrDbXrefGraph graph;
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host, graph), Korv::eOk);
  KrDbXrefGraphNode* const a = graph.xrefNode(Loaded(Block(host, L"A")));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ZdxUtil::BlockTableRecord::RegenCurrentAndAncestorBlockRefs(a), Korv::eOk);
}

}  // namespace
