/*
 * Builds small drawing projects on disk, opens the host drawing and checks the reference graph
 * made from it: node order, edges, lookups, marks, ghosts and file-time notices. Most tests
 * describe the drawings through project_, call Open() to write, load and build, then compare node
 * names or the text dump from Everything(). The rest write and load by hand, because a file-time
 * scope has to exist before the load or the drawing comes from the examples. Building into a graph
 * empties it first, so nodes are looked up by name again after each build and no node pointer is
 * carried across.
 */
#include "host/xref/xref_graph.h"

#include <gtest/gtest.h>

#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/testing/no_open_objects.h"
#include <filesystem>
#include <span>

#include "host/platform/path_mapping.h"
#include "host/xref/reference_set.h"
#include "host/xref/testing/project_builder.h"
#include "host/xref/xref_operations.h"

namespace {

using Korv::Testing::ProjectBuilder;

// The id starts out null and is handed back that way when the block table cannot be opened. The
// table is closed again before returning, so callers may open it for write straight afterwards.
KrDbObjectId RecordId(KrDbDatabase const& database, const wchar_t* name) {
  KrDbBlockTable* table = nullptr;
  KrDbObjectId id;
  if (database.getBlockTable(table, KrDb::kForRead) == Korv::eOk) {
    table->getAt(name, id);
    table->close();
  }
  return id;
}

// Keeps the order of the nodes, so comparing two results also compares the order of edges. It
// dereferences each pointer, so a null entry is not allowed.
std::vector<std::wstring> Names(std::span<KrDbXrefGraphNode* const> nodes) {
  std::vector<std::wstring> names;
  for (KrDbXrefGraphNode const* node : nodes) names.push_back(node->name());
  return names;
}
// Lets a braced list of node pointers be passed, which a span parameter does not accept.
std::vector<std::wstring> Names(std::vector<KrDbXrefGraphNode*> const& nodes) { return Names(std::span(nodes)); }

// Everything a graph answers, node by node in index order: states, marks,
// edges in their order, and which node each record id finds.
std::vector<std::wstring> Everything(KrDbXrefGraph const& graph, std::vector<KrDbObjectId> const& records) {
  std::vector<std::wstring> lines;
  for (int i = 0; i < graph.numNodes(); ++i) {
    KrDbXrefGraphNode const* const node = graph.xrefNode(i);
    // The database is written only as loaded or not, never as an address. Record ids and statuses
    // go in as numbers, so two graphs match only when their nodes name the same records.
    std::wstring line = node->name() + L" " + std::to_wstring(node->xrefStatus()) + L" " +
                        std::to_wstring(node->markFlags()) + L" " + std::to_wstring(node->xrefNotificationStatus()) +
                        L" " + std::to_wstring(static_cast<int>(node->xrefReadSubstatus())) + L" " +
                        std::to_wstring(node->btrId().value()) + L" " +
                        (node->database() != nullptr ? L"loaded" : L"-") + L" out";
    for (KrDbXrefGraphNode const* const to : node->outgoing()) line += L" " + to->name();
    line += L" in";
    for (KrDbXrefGraphNode const* const from : node->incoming()) line += L" " + from->name();
    // Of several nodes over one database only the one with the lowest index gets this suffix: with
    // A and Again both on a.dwg, A has it and Again does not.
    if (graph.xrefNode(node->database()) == node) line += L" first of its database";
    lines.push_back(line);
  }
  // An id that finds no node still adds a line, so two graphs must agree on misses as well as on
  // hits.
  for (KrDbObjectId const id : records) {
    KrDbXrefGraphNode const* const node = graph.xrefNode(id);
    lines.push_back(std::to_wstring(id.value()) + L" finds " + (node != nullptr ? node->name() : L"nothing"));
  }
  return lines;
}

// Members are destroyed in reverse order: the graph goes first, while the host database that its
// root node points to still exists, and the project goes last.
class XrefGraph : public Korv::Testing::LedgerTest {
 protected:
  // The files must be on disk before the host is read, and the graph is built from what that read
  // loaded. It uses the default flags: no ghosts, and file times checked against the disk.
  void Open() {
    project_.Write();
    ASSERT_EQ(host_.readDwgFile(project_.Host("host.dwg").c_str()), Korv::eOk);
    ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
  }
  // Searches in index order and returns the first node of that name, or null. The result is good
  // only until graph_ is built again.
  KrDbXrefGraphNode* Node(const wchar_t* name) const {
    for (int i = 0; i < graph_.numNodes(); ++i) {
      if (graph_.xrefNode(i)->name() == name) return graph_.xrefNode(i);
    }
    return nullptr;
  }
  ProjectBuilder project_;
  KrDbDatabase host_{false};
  KrDbXrefGraph graph_;
};

// Five files give six nodes, because Again is a second name for a.dwg.
TEST_F(XrefGraph, OneNodePerDrawingRootFirstWithEdgesInAttachmentOrder) {
  // host -> A -> C -> A (a cycle), host -> B -> C (shared), host -> D and
  // A -> D (first level and nested), host attaches A's file again as "Again".
  project_.Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg").Attach(L"D", L"d.dwg").Attach(L"Again", L"a.dwg");
  project_.Drawing("a.dwg").Attach(L"C", L"c.dwg").Attach(L"D", L"d.dwg");
  project_.Drawing("b.dwg").Attach(L"C", L"c.dwg");
  project_.Drawing("c.dwg").Attach(L"A", L"a.dwg");
  project_.Drawing("d.dwg");
  Open();
  ASSERT_EQ(graph_.numNodes(), 6);
  // Depth first from the host: A is 1, its C is 2, C's reference to A only adds an edge, and A's D
  // is 3. B follows as 4. The host's own D already has a node, so Again is 5.
  EXPECT_EQ(Names({graph_.xrefNode(0), graph_.xrefNode(1), graph_.xrefNode(2), graph_.xrefNode(3), graph_.xrefNode(4),
                   graph_.xrefNode(5)}),
            (std::vector<std::wstring>{L"host", L"A", L"C", L"D", L"B", L"Again"}));
  KrDbXrefGraphNode* const root = graph_.rootNode();
  EXPECT_EQ(root->xrefStatus(), KrDb::kNotAnXref);
  EXPECT_EQ(root->database(), &host_);
  EXPECT_EQ(graph_.xrefNode(&host_), root);
  EXPECT_EQ(Names(root->outgoing()), (std::vector<std::wstring>{L"A", L"B", L"D", L"Again"}));
  EXPECT_EQ(Names(Node(L"A")->outgoing()), (std::vector<std::wstring>{L"C", L"D"}));
  EXPECT_EQ(Names(Node(L"C")->outgoing()), (std::vector<std::wstring>{L"A"})) << "the cycle shows";
  // "Again" is the same drawing as A, so it attaches what A attaches.
  EXPECT_EQ(Names(Node(L"C")->incoming()), (std::vector<std::wstring>{L"A", L"B", L"Again"}));
  // Again is not a target of C: the reference in c.dwg is named A, so its edge goes to the node of
  // that name although both nodes share a database.
  EXPECT_EQ(Names(Node(L"A")->incoming()), (std::vector<std::wstring>{L"host", L"C"}));

  for (const wchar_t* name : {L"A", L"B", L"D", L"Again"}) EXPECT_TRUE(Node(name)->isFirstLevel()) << name;
  EXPECT_FALSE(Node(L"C")->isFirstLevel());
  // The walk meets D first through A's record, yet the root's record must end up as the node's id.
  EXPECT_EQ(Node(L"D")->btrId(), RecordId(host_, L"D")) << "the host's own record names a first-level node";
  EXPECT_EQ(Node(L"Again")->database(), Node(L"A")->database()) << "two names, one database";
  // a.dwg and b.dwg each hold a record of their own for C, and both ids must find the one shared
  // node.
  KrDbDatabase const* const b = Node(L"B")->database();
  KrDbDatabase const* const a = Node(L"A")->database();
  EXPECT_EQ(graph_.xrefNode(RecordId(*b, L"C")), Node(L"C"));
  EXPECT_EQ(graph_.xrefNode(RecordId(*a, L"C")), Node(L"C"));
  EXPECT_EQ(graph_.xrefNode(KrDbObjectId()), nullptr);
  EXPECT_EQ(graph_.xrefNode(99), nullptr);

  // The chain host, A, C meets A again, so the edge from C to A is cut on both sides and A and C
  // are marked. B leads into the cycle but is not on it, so it stays unmarked.
  ASSERT_EQ(krdbXrefBreakCycles(&host_, graph_, true), Korv::eOk);
  EXPECT_TRUE(Node(L"C")->outgoing().empty());
  EXPECT_EQ(Names(Node(L"A")->incoming()), (std::vector<std::wstring>{L"host"}));
  EXPECT_TRUE(Node(L"A")->isMarked(KrDbXrefGraphNode::kInCycle));
  EXPECT_TRUE(Node(L"C")->isMarked(KrDbXrefGraphNode::kInCycle));
  EXPECT_FALSE(Node(L"B")->isMarked(KrDbXrefGraphNode::kInCycle));
  // With the cycle gone there is nothing left to remove, which still counts as success.
  EXPECT_EQ(krdbXrefBreakCycles(&host_, graph_), Korv::eOk);
}

TEST_F(XrefGraph, BreakingKeepsIncomingWhenAskedAndMarkOnlyKeepsEdges) {
  project_.Drawing("host.dwg").Attach(L"A", L"a.dwg");
  project_.Drawing("a.dwg").Attach(L"Host", L"host.dwg");
  Open();
  // The reference is called Host in a.dwg, but the edge goes to the root node, which carries the
  // name host.
  ASSERT_EQ(Names(Node(L"A")->outgoing()), (std::vector<std::wstring>{L"host"}));
  // Marking without removing has to come first, since the next call takes away the only cycle. The
  // root is part of this cycle and is marked too.
  ASSERT_EQ(krdbXrefBreakCycles(&host_, graph_, true, true), Korv::eOk);
  EXPECT_EQ(Node(L"A")->numOut(), 1);
  EXPECT_TRUE(graph_.rootNode()->isMarked(KrDbXrefGraphNode::kInCycle));
  ASSERT_EQ(krdbXrefBreakCycles(&host_, graph_, false, false, false), Korv::eOk);
  EXPECT_EQ(Node(L"A")->numOut(), 0);
  EXPECT_EQ(graph_.rootNode()->numIn(), 1) << "the incoming side is kept";
  // A null database is accepted, so the error comes from the graph having no nodes.
  KrDbXrefGraph empty;
  EXPECT_EQ(krdbXrefBreakCycles(nullptr, empty), Korv::eInvalidInput);
}

TEST_F(XrefGraph, UnresolvedTreesNotificationsAndGhosts) {
  project_.Drawing("host.dwg")
      .Attach(L"Good", L"good.dwg")
      .Attach(L"Missing", L"missing.dwg")
      .Attach(L"Bad", L"bad.dwg")
      .Attach(L"Gone", L"good.dwg", {.instances = 0, .erased = true});
  project_.Drawing("good.dwg").Attach(L"Inner", L"inner.dwg", {.instances = 0});
  // This file exists but cannot be loaded, while missing.dwg is never written: two different ways
  // for a reference to end up unresolved.
  project_.WriteText("bad.dwg", "{");
  Open();
  EXPECT_EQ(Node(L"Gone"), nullptr) << "erased references are ghosts";
  EXPECT_EQ(Node(L"Inner")->xrefStatus(), KrDb::kUnreferenced);
  // Asked before the marks are set, so the answer cannot simply be read back from them.
  std::vector<char> const unresolved = graph_.unresolvedTrees();
  EXPECT_TRUE(graph_.markUnresolvedTrees());
  for (int i = 0; i < graph_.numNodes(); ++i) {
    EXPECT_EQ(unresolved[static_cast<std::size_t>(i)] != 0,
              graph_.xrefNode(i)->isMarked(KrDbXrefGraphNode::kInUnresolvedTree))
        << "the query agrees with the marks, node " << i;
  }
  EXPECT_TRUE(Node(L"Missing")->isMarked(KrDbXrefGraphNode::kInUnresolvedTree));
  EXPECT_TRUE(Node(L"Bad")->isMarked(KrDbXrefGraphNode::kInUnresolvedTree));
  EXPECT_FALSE(Node(L"Good")->isMarked(KrDbXrefGraphNode::kInUnresolvedTree));
  EXPECT_FALSE(Node(L"Inner")->isMarked(KrDbXrefGraphNode::kInUnresolvedTree));
  EXPECT_EQ(Node(L"Good")->xrefNotificationStatus(), KrDbXrefGraphNode::kNotifyNone);

  // The file on disk becomes newer than the loaded copy. The next build checks times and reports
  // it; the one after passes false for checkFileTimes and reports nothing, though the file is
  // still newer.
  project_.Touch("good.dwg");
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_, true), Korv::eOk);
  EXPECT_EQ(Node(L"Good")->xrefNotificationStatus(), KrDbXrefGraphNode::kNotifyNewerVersionAvailable);
  ASSERT_NE(Node(L"Gone"), nullptr);
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_, false, false), Korv::eOk);
  EXPECT_EQ(Node(L"Good")->xrefNotificationStatus(), KrDbXrefGraphNode::kNotifyNone);
  // The graph still holds nodes from the build before; a null database fails but empties it all
  // the same.
  EXPECT_EQ(krdbGetHostDwgXrefGraph(nullptr, graph_), Korv::eNullObjectPointer);
  EXPECT_TRUE(graph_.isEmpty());
}

// The graph walks what the load saw of each drawing while nothing has
// changed since, and the drawings' block tables once something has: both
// give the same graph, and a block added after the load shows.
TEST_F(XrefGraph, AChangeAfterTheLoadIsSeenAndTheGraphIsTheSameEitherWay) {
  // Covers the cases where two ways of walking could differ: C shared by A and B, a circular
  // reference to the host, a missing file attached twice, and an erased reference.
  project_.Drawing("host.dwg")
      .Attach(L"A", L"a.dwg")
      .Attach(L"B", L"b.dwg")
      .Attach(L"Missing", L"missing.dwg")
      .Attach(L"Gone", L"b.dwg", {.instances = 0, .erased = true});
  project_.Drawing("a.dwg").Attach(L"C", L"c.dwg").Attach(L"Host", L"host.dwg");
  project_.Drawing("b.dwg").Attach(L"C", L"c.dwg").Attach(L"Missing", L"missing.dwg");
  project_.Drawing("c.dwg");
  Open();
  KrDbDatabase const* const first = Node(L"A")->database();
  ASSERT_NE(first, nullptr);
  std::vector<KrDbObjectId> const records{RecordId(host_, L"A"), RecordId(host_, L"Gone"), RecordId(*first, L"C"),
                                          RecordId(*first, L"Host")};
  // Nothing is edited here. Opening the table for write and closing it is enough to count as a
  // change, so the graphs before and after should be equal.
  auto aChangeElsewhere = [&] {
    KrDbBlockTable* table = nullptr;
    ASSERT_EQ(host_.getBlockTable(table, KrDb::kForWrite), Korv::eOk);
    table->close();
  };
  // The first graph must be built before the change and the second after it. Both include ghosts,
  // so the erased reference is compared as well.
  auto sameEitherWay = [&](std::vector<KrDbObjectId> const& ids) {
    KrDbXrefGraph seenByTheLoad;
    ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, seenByTheLoad, true), Korv::eOk);
    aChangeElsewhere();
    KrDbXrefGraph readAgain;
    ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, readAgain, true), Korv::eOk);
    EXPECT_EQ(Everything(readAgain, ids), Everything(seenByTheLoad, ids));
  };
  sameEitherWay(records);

  // Unloading the first drawing loaded moves the others in the loader's
  // list; C is now reached through B.
  ASSERT_EQ(Korv::Xref::ReferencesOf(host_).Unload(RecordId(host_, L"A")), Korv::eOk);
  // Only host records are asked for, because the earlier C and Host ids came from the copy of A
  // that has just been unloaded.
  sameEitherWay({RecordId(host_, L"A"), RecordId(host_, L"B")});
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
  EXPECT_EQ(Names(Node(L"B")->outgoing()), (std::vector<std::wstring>{L"C", L"Missing"}));
  ASSERT_EQ(Korv::Xref::ReferencesOf(host_).Reload({RecordId(host_, L"A")}), Korv::eOk);
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
  // Fetched from the new graph, since `first` points to the database from before the unload.
  KrDbDatabase* const a = Node(L"A")->database();
  ASSERT_NE(a, nullptr);

  // A reference block added to a loaded drawing, no reload: it shows.
  {
    KrDbBlockTable* table = nullptr;
    ASSERT_EQ(a->getBlockTable(table, KrDb::kForWrite), Korv::eOk);
    // Once added, the block is closed and not deleted. Its path name is what makes it a reference.
    auto* const block = new KrDbBlockTableRecord();
    ASSERT_EQ(block->setName(L"Added"), Korv::eOk);
    ASSERT_EQ(block->setPathName(L"added.dwg"), Korv::eOk);
    ASSERT_EQ(table->add(block), Korv::eOk);
    block->close();
    table->close();
  }
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
  ASSERT_NE(Node(L"Added"), nullptr);
  // The new block comes last in attachment order, and it has a node although added.dwg was never
  // written.
  EXPECT_EQ(Names(Node(L"A")->outgoing()), (std::vector<std::wstring>{L"C", L"host", L"Added"}));
}

// Within one open the graphs take the file times the load read, and agree
// with each other; the first graph after the open sees the disk again.
TEST_F(XrefGraph, OneOpenReadsEachFileTimeOnce) {
  project_.Drawing("host.dwg").Attach(L"Good", L"good.dwg");
  project_.Drawing("good.dwg");
  project_.Write();
  {
    // The scope must begin before the read, so that the file times taken by the load are the ones
    // kept for it.
    Korv::Db::OneOpenFileTimes const open;
    ASSERT_EQ(host_.readDwgFile(project_.Host("host.dwg").c_str()), Korv::eOk);
    // Touched after the load but inside the scope, so the graph still works with the earlier time
    // and reports no newer version.
    project_.Touch("good.dwg");
    ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
    EXPECT_EQ(Node(L"Good")->xrefNotificationStatus(), KrDbXrefGraphNode::kNotifyNone);
    {
      // An inner scope joins the outer one: it does not make the disk be asked again.
      Korv::Db::OneOpenFileTimes const nested;
      ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
      EXPECT_EQ(Node(L"Good")->xrefNotificationStatus(), KrDbXrefGraphNode::kNotifyNone);
    }
  }
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
  EXPECT_EQ(Node(L"Good")->xrefNotificationStatus(), KrDbXrefGraphNode::kNotifyNewerVersionAvailable);
  // A later open asks the disk again.
  Korv::Db::OneOpenFileTimes const later;
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
  EXPECT_EQ(Node(L"Good")->xrefNotificationStatus(), KrDbXrefGraphNode::kNotifyNewerVersionAvailable);
}

// The graph built again during one open is the first one's copy, whatever
// the flags, until an object changes.
TEST_F(XrefGraph, OneOpenBuildsTheGraphOnceWhileNothingChanges) {
  project_.Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg").Attach(L"Again", L"a.dwg")
      .Attach(L"Missing", L"missing.dwg");
  project_.Drawing("a.dwg").Attach(L"C", L"c.dwg");
  project_.Drawing("b.dwg").Attach(L"C", L"c.dwg");
  project_.Drawing("c.dwg").Attach(L"A", L"a.dwg");
  project_.Write();
  KrDbXrefGraph fresh;
  std::vector<KrDbObjectId> records;
  {
    Korv::Db::OneOpenFileTimes const open;
    ASSERT_EQ(host_.readDwgFile(project_.Host("host.dwg").c_str()), Korv::eOk);
    ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_, true), Korv::eOk);
    // Starts at 1 to leave out the root. C's node carries the record from a.dwg, through which it
    // was reached first, so b.dwg's record for C is added separately.
    for (int i = 1; i < graph_.numNodes(); ++i) records.push_back(graph_.xrefNode(i)->btrId());
    records.push_back(RecordId(*Node(L"B")->database(), L"C"));
    ASSERT_EQ(krdbXrefBreakCycles(&host_, graph_, true), Korv::eOk) << "a caller's own copy";
    KrDbXrefGraph again;
    // Asked without ghosts although the first build had them. No reference is erased here, so both
    // flags describe the same graph.
    ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, again, false), Korv::eOk);
    ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, fresh), Korv::eOk);
    // Marks a caller's copy. If that reached the kept graph, the build into graph_ that follows
    // would show the mark and differ from `again`, which was taken earlier.
    fresh.xrefNode(1)->setMark(KrDbXrefGraphNode::kInCycle);
    ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
    EXPECT_EQ(Everything(again, records), Everything(graph_, records));
  }
  // The scope has ended, so this graph is built anew. It still has the edge from C to A, so the
  // comparison also shows that breaking cycles in a copy left the kept graph whole.
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, fresh), Korv::eOk);
  EXPECT_EQ(Everything(fresh, records), Everything(graph_, records)) << "a copy answers as a graph built anew";

  // A change during the open shows in the next graph.
  Korv::Db::OneOpenFileTimes const open;
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
  KrDbBlockTableRecord* b = nullptr;
  ASSERT_EQ(krdbOpenObject(b, RecordId(host_, L"B"), KrDb::kForWrite), Korv::eOk);
  ASSERT_EQ(b->erase(), Korv::eOk);
  b->close();
  // Only the host attaches B, so erasing that record removes the node. Asking with ghosts brings
  // it back, and the last call shows that the ghost graph is not handed to a caller who wants
  // none.
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
  EXPECT_EQ(Node(L"B"), nullptr);
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_, true), Korv::eOk);
  EXPECT_NE(Node(L"B"), nullptr) << "with ghosts, once a ghost is there, is a graph of its own";
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
  EXPECT_EQ(Node(L"B"), nullptr);
}

// A view during one open is the graph the open keeps, shared by every
// caller until an object changes; it stays readable after the open.
TEST_F(XrefGraph, AViewIsTheKeptGraphAndOutlivesTheOpen) {
  project_.Drawing("host.dwg").Attach(L"A", L"a.dwg").Attach(L"B", L"b.dwg").Attach(L"Missing", L"missing.dwg");
  project_.Drawing("a.dwg").Attach(L"B", L"b.dwg");
  project_.Drawing("b.dwg");
  project_.Write();
  EXPECT_EQ(krdbHostDwgXrefGraphView(nullptr), nullptr);
  // Declared outside the scope so that the view is still held after the open ends.
  std::shared_ptr<KrDbXrefGraph const> first;
  std::vector<std::wstring> seen;
  {
    Korv::Db::OneOpenFileTimes const open;
    ASSERT_EQ(host_.readDwgFile(project_.Host("host.dwg").c_str()), Korv::eOk);
    first = krdbHostDwgXrefGraphView(&host_);
    ASSERT_NE(first, nullptr);
    // Compares pointers, not contents: both calls must return the same object.
    EXPECT_EQ(krdbHostDwgXrefGraphView(&host_), first) << "built once";
    ASSERT_EQ(krdbGetHostDwgXrefGraph(&host_, graph_), Korv::eOk);
    seen = Everything(*first, {});
    EXPECT_EQ(Everything(graph_, {}), seen) << "a copy of the view";
    ASSERT_EQ(first->numNodes(), 4);

    KrDbBlockTableRecord* b = nullptr;
    ASSERT_EQ(krdbOpenObject(b, RecordId(host_, L"B"), KrDb::kForWrite), Korv::eOk);
    ASSERT_EQ(b->erase(), Korv::eOk);
    b->close();
    // `first` is still held, so its address cannot be reused and a different pointer really means
    // another graph.
    std::shared_ptr<KrDbXrefGraph const> const after = krdbHostDwgXrefGraphView(&host_);
    EXPECT_NE(after, first) << "a change makes a graph of its own";
    EXPECT_EQ(after->numNodes(), 4) << "B is still attached by A";
    // The root had edges to A, B and Missing and now has only A and Missing. B's node remains
    // through A, so the node count alone would not show the change.
    EXPECT_NE(Names(after->rootNode()->outgoing()), Names(first->rootNode()->outgoing()));
  }
  EXPECT_EQ(Everything(*first, {}), seen) << "the view held is untouched and outlives the open";
  std::shared_ptr<KrDbXrefGraph const> const outside = krdbHostDwgXrefGraphView(&host_);
  EXPECT_NE(outside, first);
  EXPECT_NE(outside, krdbHostDwgXrefGraphView(&host_)) << "outside an open each call builds";
}

}  // namespace

namespace {

// The example project of docs/attached-drawings.md opens as the page says.
TEST(XrefExampleProject, OpensAsDocumented) {
  // Declared first and therefore destroyed last, after the graph and the host database.
  Korv::Testing::NoOpenObjects const guard;
  std::filesystem::path const plan =
      std::filesystem::path(__FILE__).parent_path() / "../../examples/attached-drawings/plan.dwg";
  KrDbDatabase host(false);
  ASSERT_EQ(host.readDwgFile(Korv::Platform::ToHostPath(std::filesystem::weakly_canonical(plan).string())->c_str()),
            Korv::eOk);
  KrDbXrefGraph graph;
  ASSERT_EQ(krdbGetHostDwgXrefGraph(&host, graph), Korv::eOk);
  std::vector<std::pair<std::wstring, KrDb::XrefStatus>> nodes;
  // The root at index 0 is left out; the others are listed in depth-first order with their
  // statuses.
  for (int i = 1; i < graph.numNodes(); ++i) nodes.emplace_back(graph.xrefNode(i)->name(), graph.xrefNode(i)->xrefStatus());
  EXPECT_EQ(nodes, (std::vector<std::pair<std::wstring, KrDb::XrefStatus>>{{L"Site", KrDb::kResolved},
                                                                          {L"Grid", KrDb::kResolved},
                                                                          {L"Survey", KrDb::kFileNotFound},
                                                                          {L"Furniture", KrDb::kUnloaded}}));
  // Node 2 is Grid, whose one edge leads back to the root: a circular reference.
  EXPECT_EQ(Names(graph.xrefNode(2)->outgoing()), (std::vector<std::wstring>{L"plan"}));
  // Matches the two resolved nodes, Site and Grid; the missing and the unloaded drawing add no
  // database.
  EXPECT_EQ(Korv::Xref::ReferencesOf(host).Databases().size(), 2u);
}

}  // namespace
