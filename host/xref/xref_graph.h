#pragma once

// The host's reference graph: one node per attached drawing that is known
// to the host drawing, root first (the host drawing itself, status
// kNotAnXref), built from what is loaded (host/xref/reference_set.h).
//
// Nodes, in index order, come depth first from the root in attachment
// (block table) order. A drawing is one node however many parents attach
// it, and has an incoming edge from each of them; two references to the
// same file under different block names are two nodes over the same
// database (each name is a reference of its own to the user). A circular
// reference is an edge back to the node of the ancestor it attaches:
// krdbXrefBreakCycles removes such edges. Nodes attached by the root carry
// kFirstLevel; a drawing attached both by the root and deeper is one
// first-level node whose record id is the root's record.
//
// The graph owns its nodes; a node pointer stays valid until reset() or
// the graph's destruction. Not copyable. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/db/object_id.h"
#include "host/db/xref_graph_node.h"
#include "host/export.h"
#include "host/rx/error_status.h"
#include "host/xref/flat_index.h"

class KrDbDatabase;

class KORV_HOST_API KrDbXrefGraph {
 public:
  KrDbXrefGraph();
  KrDbXrefGraph(KrDbXrefGraph const&) = delete;
  KrDbXrefGraph& operator=(KrDbXrefGraph const&) = delete;
  ~KrDbXrefGraph();

  int numNodes() const noexcept { return static_cast<int>(count_); }
  bool isEmpty() const noexcept { return count_ == 0; }
  // Null for an index out of range.
  KrDbXrefGraphNode* xrefNode(int index) const noexcept {
    return index < 0 || index >= numNodes() ? nullptr : At(static_cast<std::size_t>(index));
  }
  // The node of a reference's block: any record that attaches the node's
  // drawing under the node's name finds it. Null when none does.
  KrDbXrefGraphNode* xrefNode(KrDbObjectId blockTableRecordId) const;
  // The first node (in index order) whose database it is; the root for
  // the host drawing. Null when none.
  KrDbXrefGraphNode* xrefNode(KrDbDatabase const* database) const;
  KrDbXrefGraphNode* rootNode() const noexcept { return xrefNode(0); }

  // Drops every node.
  void reset();

  // Sets kInUnresolvedTree on every node that the root reaches only
  // through drawings that could not be loaded (file not found or
  // unresolved), those drawings included, and clears it elsewhere. True
  // when some node is marked.
  bool markUnresolvedTrees();
  // The same nodes, by index (1 for a node markUnresolvedTrees marks),
  // for a walk of a graph it may not change.
  std::vector<char> unresolvedTrees() const;
  // Clears the marks in `marks` on every node (kFirstLevel stays unless
  // asked for).
  void clearMarks(std::uint32_t marks);

  // Building (the host's graph builders; a test may build one by hand).
  // Adds a node at the end; the graph owns it.
  KrDbXrefGraphNode* addNode(std::wstring name, KrDbObjectId blockTableRecordId, KrDb::XrefStatus status,
                             KrDbDatabase* database);
  // Makes `id` find `node` through xrefNode(id).
  void addRecordId(KrDbObjectId id, KrDbXrefGraphNode* node);
  // Room for this many nodes and record ids, so that a large graph is not
  // moved and rehashed as it grows.
  void reserve(std::size_t nodes, std::size_t recordIds);
  // Makes this graph a copy of `other`: nodes in the same order with the
  // same states, marks and edges (in their order), found by the same ids.
  void copyFrom(KrDbXrefGraph const& other);

 private:
  // Nodes lie in blocks of a fixed count that never move, so a node stays
  // where it is while more are added; a block is sized to fill what the
  // allocator hands out (a project's graph has a node per drawing). The
  // tables name nodes by index.
  static constexpr std::size_t kBlockNodes = 16384 / sizeof(KrDbXrefGraphNode);
  struct Block;
  KrDbXrefGraphNode* At(std::size_t index) const noexcept;
  KrDbXrefGraphNode& Emplace(std::wstring name, KrDbObjectId blockTableRecordId, KrDb::XrefStatus status,
                             KrDbDatabase* database);
  std::vector<std::unique_ptr<Block>> blocks_;
  std::size_t count_ = 0;
  Korv::Xref::FlatIndex<std::uint64_t, Korv::Xref::IdentityHash> byRecord_;
  Korv::Xref::FlatIndex<KrDbDatabase const*, Korv::Xref::PointerHash> byDatabase_;
};

// Builds the graph of `database`'s drawing (the host drawing, or a drawing
// loaded as a reference, which is then the root). includeGhosts adds nodes
// for references whose blocks are erased (detached, kept for undo), with
// their statuses as they were. checkFileTimes compares each loaded
// drawing's file on disk with the copy loaded and gives a node whose file
// is newer the notification status kNotifyNewerVersionAvailable. Nodes of
// references that could not be loaded carry the read substatus. The graph
// is emptied first. eNullObjectPointer for a null database. During one open
// (host/db/one_open_file_times.h) the graph is built once: a later call for
// the same drawing, while no object has changed, copies what the first
// built.
KORV_HOST_API Korv::ErrorStatus krdbGetHostDwgXrefGraph(KrDbDatabase const* database, KrDbXrefGraph& graph,
                                                        bool includeGhosts = false, bool checkFileTimes = true);

// The same graph, read only and shared: during one open the graph kept
// for it (built by the first call, and copied by krdbGetHostDwgXrefGraph
// until an object changes), else one built for this call. For a walk that
// changes neither the graph nor its nodes, it costs no copy. Null for a null
// database.
KORV_HOST_API std::shared_ptr<KrDbXrefGraph const> krdbHostDwgXrefGraphView(KrDbDatabase const* database,
                                                                            bool includeGhosts = false,
                                                                            bool checkFileTimes = true);

// Breaks the graph's cycles: walking depth first from the root in edge
// order, an edge to a node on the current chain closes a cycle and is
// removed. markCycles sets kInCycle on every node of each cycle found;
// markOnly finds and marks without removing; detachIncoming false removes
// the edge from the source's outgoing list only, so the target still
// lists every drawing that attaches it. `database` is the graph's host
// drawing (accepted for symmetry with the builder; null is allowed).
// eOk, also for a graph without cycles; eInvalidInput for an empty graph.
KORV_HOST_API Korv::ErrorStatus krdbXrefBreakCycles(KrDbDatabase const* database, KrDbXrefGraph& graph,
                                                    bool markCycles = false, bool markOnly = false,
                                                    bool detachIncoming = true);

// The full path where the host found and read a loaded reference database
// (for the host drawing, the path it was opened from); "" for null or a
// database that was not read from a file. Valid while the database lives
// and is not read again.
KORV_HOST_API const wchar_t* krdbOriginalXrefFullPathFor(KrDbDatabase const* database);
