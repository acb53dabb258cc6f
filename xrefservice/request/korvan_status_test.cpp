// The identifier, attachment-name and status requests over attached
// drawings, and the graph walks behind the status of attached drawings.

#include "xrefservice/request/korvan_status.h"

#include <gtest/gtest.h>

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/references/testing/xref_project_test.h"
#include "xrefservice/references/xref_reload.h"
#include "xrefservice/request/attachment_name.h"
#include "xrefservice/request/korvan_id.h"
#include "xrefservice/request/record_status.h"

namespace {

using Attachment::FileData;
using Attachment::FileType;
using Status = Coffra::FileDataStatus;
using Util::AbsoluteFilePath;

// Gives the project tests records made from nothing but a path, so that ids, names and statuses
// have to come from the request under test.
class KorvanStatusTest : public KrxTesting::XrefProjectTest {
 protected:
  FileData ByPath(std::string const& relative) { return FileData(AbsoluteFilePath(Project().Host(relative))); }
  // Asks the manager on each call, so a test gets whichever document is current at that moment.
  KrApDocument& Current() const { return *krDocManagerPtr()->curDocument(); }
};

TEST_F(KorvanStatusTest, AttachedDrawingsGetTheirIdsNamesAndStatuses) {
  // No file is made for gone.dwg, so its block exists in the host while its drawing cannot be
  // found: the id resolves and the status is NotFound.
  Project().Drawing("host.dwg").Attach(L"Plan", L"a.dwg").Attach(L"Gone", L"gone.dwg");
  Project().Drawing("a.dwg");
  Project().WriteText("notes.txt", "notes");
  KrDbDatabase& host = Open("host.dwg");
  // The checks below go by index: 0 is attached and present, 1 attached but missing, 2 a file the
  // host does not attach, 3 the host itself.
  std::vector<FileData> records{ByPath("a.dwg"), ByPath("gone.dwg"), ByPath("notes.txt"), ByPath("host.dwg")};

  Request::AttachmentName(Current(), records);
  EXPECT_EQ(records[0].KrdbObjectId(), Block(host, L"Plan"));
  EXPECT_EQ(records[0].DisplayName(), L"Plan") << "the block's name, not the file's";
  EXPECT_EQ(records[1].KrdbObjectId(), Block(host, L"Gone"));
  EXPECT_EQ(records[2].FileType(), FileType::Other);
  EXPECT_TRUE(records[2].KrdbObjectId().isNull());
  // With no block to take a name from, the file name without its extension is used: notes.txt
  // gives notes.
  EXPECT_EQ(records[2].DisplayName(), L"notes");
  EXPECT_EQ(records[3].FileType(), FileType::ActiveDwg);
  EXPECT_EQ(records[3].DisplayName(), L"host");

  // Named already: left alone.
  FileData named = ByPath("a.dwg");
  named.SetDisplayName(L"as the add-in calls it");
  Request::AttachmentName(Current(), named);
  EXPECT_EQ(named.DisplayName(), L"as the add-in calls it");

  // Runs on the same records, which already carry the ids and names checked above.
  Request::KorvanStatus(Current(), records, 0);
  EXPECT_EQ(records[0].FileDataStatus(), Status::Loaded);
  EXPECT_TRUE(records[0].InMemory());
  // The flag is optional, so this tells one set to false from one that was never set.
  ASSERT_TRUE(records[0].GetFileDataInfo().modified.is_initialized());
  EXPECT_FALSE(records[0].Modified());
  EXPECT_EQ(records[1].FileDataStatus(), Status::NotFound);
  EXPECT_FALSE(records[1].InMemory());
  // A file of type Other still gets its in-memory flag, though no load status.
  EXPECT_TRUE(records[2].GetFileDataInfo().inMemory.is_initialized());
  EXPECT_FALSE(records[2].IsFileDataStatusSet());
  EXPECT_TRUE(records[3].InMemory());
  EXPECT_FALSE(records[3].Modified());
  EXPECT_FALSE(records[3].IsFileDataStatusSet()) << "the drawing itself keeps its status";

  // An unsaved change of the drawing itself; an unloaded reference.
  host.setDbmod(1);
  // Needs the id resolved into records[0] earlier. An assertion, because the Unloaded status
  // expected below depends on the unload having worked.
  ASSERT_EQ(ZdxUtil::Xref::Unload(host, records[0]), Korv::eOk);
  // Fresh records, so that no status or flag from the first request can satisfy the checks.
  FileData plan = ByPath("a.dwg");
  FileData self = ByPath("host.dwg");
  Request::KorvanStatus(Current(), plan, 0);
  Request::KorvanStatus(Current(), self, 0);
  EXPECT_EQ(plan.FileDataStatus(), Status::Unloaded);
  EXPECT_FALSE(plan.InMemory());
  EXPECT_TRUE(self.Modified());
}

TEST_F(KorvanStatusTest, AFileNamedByPathIsInMemoryWhenOpenWithUnsavedChanges) {
  Project().Drawing("host.dwg");
  Project().Drawing("other.dwg");
  // Opened before the host, so it stays open in the session while the host is the document asked
  // about.
  KrDbDatabase& other = Open("other.dwg");
  Open("host.dwg");

  FileData open = ByPath("other.dwg");
  // This file is neither created nor attached, which leads to Unreferenced.
  FileData closed = ByPath("closed.dwg");
  Request::KorvanStatus(Current(), open, 0);
  Request::KorvanStatus(Current(), closed, 0);
  EXPECT_TRUE(open.KrdbObjectId().isNull());
  EXPECT_FALSE(open.InMemory()) << "open and saved: nothing in memory differs";
  EXPECT_FALSE(open.Modified());
  EXPECT_EQ(closed.FileDataStatus(), Status::Unreferenced);

  // Only the modification state differs from the first request, and it turns both flags from false
  // to true.
  other.setDbmod(1);
  FileData changed = ByPath("other.dwg");
  Request::KorvanStatus(Current(), changed, 0);
  EXPECT_TRUE(changed.InMemory());
  EXPECT_TRUE(changed.Modified());
  EXPECT_FALSE(changed.IsFileDataStatusSet());
}

// Graphs built by hand: the host's root, then drawings by block id 1, 2, ...
class GraphWalk : public KrxTesting::HostTest {
 protected:
  GraphWalk() { graph_.addNode(L"host", KrDbObjectId(), KrDb::kNotAnXref, nullptr); }
  // Edges run from parent to child, and an empty parent list leaves a drawing that nothing
  // attaches. The nodes share the name x, so the tests tell them apart by id.
  KrDbXrefGraphNode* Add(std::uint64_t id, KrDb::XrefStatus status, std::vector<KrDbXrefGraphNode*> parents) {
    KrDbXrefGraphNode* const node = graph_.addNode(L"x", Id(id), status, nullptr);
    for (KrDbXrefGraphNode* parent : parents) parent->addEdgeTo(node);
    return node;
  }
  static KrDbObjectId Id(std::uint64_t id) { return KrDbObjectId::fromValue(id); }
  KrDbXrefGraphNode* Root() const { return graph_.rootNode(); }

  KrDbXrefGraph graph_;
};

// The two questions differ: HasOnlyDeadParents looks at whether a drawing has a live parent,
// IsDetached at whether a chain of attachments reaches it from the host.
TEST_F(GraphWalk, DeadParentsAndDetachedDrawings) {
  KrDbXrefGraphNode* const unloaded = Add(1, KrDb::kUnloaded, {Root()});
  Add(2, KrDb::kResolved, {unloaded});                              // below an unloaded drawing only
  KrDbXrefGraphNode* const loaded = Add(3, KrDb::kResolved, {Root()});
  Add(4, KrDb::kResolved, {unloaded, loaded});                      // one live parent
  KrDbXrefGraphNode* const orphan = Add(5, KrDb::kResolved, {});    // nothing attaches it
  Add(6, KrDb::kResolved, {orphan});

  EXPECT_TRUE(Request::HasOnlyDeadParents(Id(2), graph_, 0));
  // Same drawing and graph as the line above; the option alone turns the answer to false.
  EXPECT_FALSE(Request::HasOnlyDeadParents(Id(2), graph_, Request::kStatusOptionNoDeadParents));
  // Drawing 4 hangs below 1, which is unloaded, and 3, which is resolved; one live parent is
  // enough.
  EXPECT_FALSE(Request::HasOnlyDeadParents(Id(4), graph_, 0));
  EXPECT_FALSE(Request::HasOnlyDeadParents(Id(3), graph_, 0)) << "the host attaches it";
  EXPECT_FALSE(Request::IsDetached(Id(3), graph_));
  EXPECT_FALSE(Request::IsDetached(Id(4), graph_));
  // The parent of 6 is resolved, but the chain upwards ends at 5 without meeting the host.
  EXPECT_TRUE(Request::IsDetached(Id(6), graph_));
  EXPECT_TRUE(Request::IsDetached(Id(99), graph_)) << "not in the graph";
}

TEST_F(GraphWalk, WalksEndOnGraphsThatKeepTheirCycles) {
  // Two unreferenced drawings that attach each other, and a drawing below
  // them; then two resolved ones that no chain from the host reaches.
  KrDbXrefGraphNode* const a = Add(1, KrDb::kUnreferenced, {});
  KrDbXrefGraphNode* const b = Add(2, KrDb::kUnreferenced, {a});
  a->addEdgeTo(b);
  // Closes the loop between 1 and 2. Going up from 3 leads to 1, then 2, then 1 again, so a walk
  // that did not remember its nodes would not end.
  b->addEdgeTo(a);
  Add(3, KrDb::kResolved, {a});
  KrDbXrefGraphNode* const c = Add(4, KrDb::kResolved, {});
  KrDbXrefGraphNode* const d = Add(5, KrDb::kResolved, {c});
  d->addEdgeTo(c);
  Add(6, KrDb::kResolved, {c});

  EXPECT_TRUE(Request::HasOnlyDeadParents(Id(3), graph_, 0));
  // Going up from 6 meets 4 and 5 in turn and never the host, so it counts as detached although
  // both are resolved.
  EXPECT_TRUE(Request::IsDetached(Id(6), graph_));
  // The same cycle reached from the host is alive.
  Root()->addEdgeTo(d);
  // The new edge makes the chain host, 5, 4, 6, so the same drawing is no longer detached.
  EXPECT_FALSE(Request::IsDetached(Id(6), graph_));
}

}  // namespace
