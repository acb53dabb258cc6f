#include "host/xref/xref_graph.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/change_count.h"
#include "host/db/database.h"
#include "host/db/object_table.h"
#include "host/db/one_open_file_times.h"
#include "host/platform/case_fold.h"
#include "host/util/path.h"
#include "host/xref/reference_set.h"

using Korv::Db::ObjectTable;

KrDbXrefGraph::KrDbXrefGraph() = default;
KrDbXrefGraph::~KrDbXrefGraph() = default;

KrDbXrefGraphNode* KrDbXrefGraph::xrefNode(int index) const noexcept {
  return index < 0 || index >= numNodes() ? nullptr : nodes_[static_cast<std::size_t>(index)].get();
}

KrDbXrefGraphNode* KrDbXrefGraph::xrefNode(KrDbObjectId blockTableRecordId) const {
  auto const found = byRecord_.find(blockTableRecordId.value());
  return blockTableRecordId.isNull() || found == byRecord_.end() ? nullptr : found->second;
}

KrDbXrefGraphNode* KrDbXrefGraph::xrefNode(KrDbDatabase const* database) const {
  auto const found = byDatabase_.find(database);
  return database == nullptr || found == byDatabase_.end() ? nullptr : found->second;
}

void KrDbXrefGraph::reset() {
  byRecord_.clear();
  byDatabase_.clear();
  nodes_.clear();
}

KrDbXrefGraphNode* KrDbXrefGraph::addNode(std::wstring name, KrDbObjectId blockTableRecordId, KrDb::XrefStatus status,
                                          KrDbDatabase* database) {
  nodes_.push_back(std::make_unique<KrDbXrefGraphNode>(std::move(name), blockTableRecordId, status, database));
  KrDbXrefGraphNode* const node = nodes_.back().get();
  node->place_ = nodes_.size() - 1;
  if (!blockTableRecordId.isNull()) byRecord_.emplace(blockTableRecordId.value(), node);
  if (database != nullptr) byDatabase_.emplace(database, node);
  return node;
}

void KrDbXrefGraph::addRecordId(KrDbObjectId id, KrDbXrefGraphNode* node) {
  if (!id.isNull() && node != nullptr) byRecord_.emplace(id.value(), node);
}

void KrDbXrefGraph::reserve(std::size_t nodes, std::size_t recordIds) {
  nodes_.reserve(nodes);
  byDatabase_.reserve(nodes);
  byRecord_.reserve(recordIds);
}

void KrDbXrefGraph::copyFrom(KrDbXrefGraph const& other) {
  if (&other == this) return;
  reset();
  reserve(other.nodes_.size(), other.byRecord_.size());
  for (auto const& from : other.nodes_) {
    nodes_.push_back(std::make_unique<KrDbXrefGraphNode>(from->name_, from->btrId_, from->status_, from->database_));
    KrDbXrefGraphNode& to = *nodes_.back();
    to.place_ = nodes_.size() - 1;
    to.marks_ = from->marks_;
    to.notification_ = from->notification_;
    to.readSubstatus_ = from->readSubstatus_;
  }
  auto same = [this](KrDbXrefGraphNode const* node) { return nodes_[node->place_].get(); };
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    KrDbXrefGraphNode const& from = *other.nodes_[i];
    KrDbXrefGraphNode& to = *nodes_[i];
    to.out_.reserve(from.out_.size());
    for (KrDbXrefGraphNode const* const node : from.out_) to.out_.push_back(same(node));
    to.in_.reserve(from.in_.size());
    for (KrDbXrefGraphNode const* const node : from.in_) to.in_.push_back(same(node));
  }
  for (auto const& [id, node] : other.byRecord_) byRecord_.emplace(id, same(node));
  for (auto const& [database, node] : other.byDatabase_) byDatabase_.emplace(database, same(node));
}

void KrDbXrefGraph::takeFrom(KrDbXrefGraph& other) noexcept {
  if (&other == this) return;
  reset();
  nodes_.swap(other.nodes_);
  byRecord_.swap(other.byRecord_);
  byDatabase_.swap(other.byDatabase_);
}

void KrDbXrefGraph::clearMarks(std::uint32_t marks) {
  for (auto const& node : nodes_) node->clearMark(marks);
}

bool KrDbXrefGraph::markUnresolvedTrees() {
  clearMarks(KrDbXrefGraphNode::kInUnresolvedTree);
  if (nodes_.empty()) return false;
  auto failed = [](KrDbXrefGraphNode const* node) {
    return node->xrefStatus() == KrDb::kFileNotFound || node->xrefStatus() == KrDb::kUnresolved;
  };
  // The nodes the root reaches through loadable drawings only.
  std::unordered_set<KrDbXrefGraphNode const*> clean{nodes_.front().get()};
  std::vector<KrDbXrefGraphNode const*> pending{nodes_.front().get()};
  while (!pending.empty()) {
    KrDbXrefGraphNode const* const node = pending.back();
    pending.pop_back();
    for (KrDbXrefGraphNode const* const next : node->outgoing()) {
      if (!failed(next) && clean.insert(next).second) pending.push_back(next);
    }
  }
  bool marked = false;
  for (auto const& node : nodes_) {
    if (clean.count(node.get()) == 0) {
      node->setMark(KrDbXrefGraphNode::kInUnresolvedTree);
      marked = true;
    }
  }
  return marked;
}

namespace {

struct Frame {
  KrDbXrefGraphNode* node;
  KrDbDatabase* database;
  // The drawing's block table's records: building reads, and so changes no
  // table.
  std::vector<KrDbObjectId> const* records;
  std::size_t next = 0;
};

// A node per loaded database and block name; one that is not loaded is
// known by its path and block name instead. Names and paths compare in the
// host's case rule; the key refers to the strings of the records and the
// loader's states, which building does not change.
struct NodeKey {
  KrDbDatabase const* database;
  std::wstring_view path;  // empty when loaded
  std::wstring_view name;
  std::size_t hash;
};

std::size_t FoldedHash(std::wstring_view text, std::size_t hash) noexcept {
  for (wchar_t const c : text) hash = (hash ^ static_cast<std::size_t>(Util::ToUpperInvariant(c))) * 0x100000001B3ULL;
  return hash;
}

bool SameFolded(std::wstring_view a, std::wstring_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && Util::ToUpperInvariant(a[i]) != Util::ToUpperInvariant(b[i])) return false;
  }
  return true;
}

struct NodeKeyHash {
  std::size_t operator()(NodeKey const& key) const noexcept { return key.hash; }
};
struct NodeKeyEqual {
  bool operator()(NodeKey const& a, NodeKey const& b) const noexcept {
    return a.database == b.database && a.hash == b.hash && SameFolded(a.name, b.name) && SameFolded(a.path, b.path);
  }
};

NodeKey Key(KrDbDatabase const* database, std::wstring_view path, std::wstring_view name) {
  std::size_t hash = std::hash<KrDbDatabase const*>()(database) * 31 + 0xCBF29CE484222325ULL;
  hash = FoldedHash(name, FoldedHash(path, hash) * 0x9E3779B97F4A7C15ULL);
  return NodeKey{database, path, name, hash};
}

// Whether each loaded file changed on disk since it was loaded, asked once
// per file while a graph is built: a drawing attached under several block
// names has a node for each.
class NewerFiles {
 public:
  NewerFiles(Korv::Xref::ReferenceSet& set, std::size_t expected) : set_(set) { newer_.reserve(expected); }
  bool Of(KrDbDatabase const* database) {
    auto [found, added] = newer_.emplace(database, false);
    if (added) {
      Korv::Xref::ReferenceSet::Loaded const* const loaded = set_.Find(database);
      found->second = loaded != nullptr && Korv::Xref::ReferenceSet::IsNewerOnDisk(*loaded);
    }
    return found->second;
  }

 private:
  Korv::Xref::ReferenceSet& set_;
  std::unordered_map<KrDbDatabase const*, bool> newer_;
};

// Builds the graph; `sawGhost` tells whether some reference's block is
// erased (whether includeGhosts made a difference).
void Build(KrDbDatabase const* database, KrDbXrefGraph& graph, bool includeGhosts, bool checkFileTimes,
           bool& sawGhost) {
  sawGhost = false;
  Korv::Xref::ReferenceSet* const set = Korv::Xref::SetOf(database);
  auto* const root = const_cast<KrDbDatabase*>(database);
  KrDbXrefGraphNode* const rootNode = graph.addNode(Util::Path::GetFileNameWithoutExtension(database->fileName()),
                                                    KrDbObjectId(), KrDb::kNotAnXref, root);
  // About a node per loaded drawing, and a few for references not loaded.
  std::size_t const expected = set->LoadedCount() + set->LoadedCount() / 8 + 16;
  graph.reserve(expected, expected);
  std::unordered_map<NodeKey, KrDbXrefGraphNode*, NodeKeyHash, NodeKeyEqual> nodes;
  nodes.reserve(expected);
  std::unordered_map<KrDbDatabase const*, KrDbXrefGraphNode*> onChain;
  std::vector<Frame> stack;
  NewerFiles newer(*set, expected);
  static std::vector<KrDbObjectId> const none;
  auto push = [&](KrDbXrefGraphNode* node, KrDbDatabase* drawing) {
    auto const* const table = KrDbBlockTable::cast(ObjectTable::Find(drawing->blockTableId()));
    onChain.emplace(drawing, node);
    stack.push_back(Frame{node, drawing, table != nullptr ? &table->recordIds() : &none, 0});
  };
  push(rootNode, root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.records->size()) {
      onChain.erase(frame.database);
      stack.pop_back();
      continue;
    }
    KrDbObjectId const id = (*frame.records)[frame.next++];
    KrDbXrefGraphNode* const parent = frame.node;
    bool const fromRoot = parent == rootNode;
    auto const* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
    if (record == nullptr || !record->isFromExternalReference()) continue;
    if (record->isErased()) {
      sawGhost = true;
      if (!includeGhosts) continue;
    }
    Korv::Xref::ReferenceSet::RecordState const* const state = set->StateOf(id);
    if (state != nullptr && state->nestedOverlay) continue;
    KrDbDatabase* const target = record->xrefDatabase(true);
    if (target != nullptr) {
      if (auto const ancestor = onChain.find(target); ancestor != onChain.end()) {
        parent->addEdgeTo(ancestor->second);
        graph.addRecordId(id, ancestor->second);
        continue;
      }
    }
    NodeKey const key = target != nullptr
                            ? Key(target, std::wstring_view(), record->name())
                            : Key(nullptr, state != nullptr ? state->path() : record->pathName(), record->name());
    if (auto const known = nodes.find(key); known != nodes.end()) {
      KrDbXrefGraphNode* const node = known->second;
      parent->addEdgeTo(node);
      graph.addRecordId(id, node);
      if (fromRoot && !node->isFirstLevel()) {
        node->setMark(KrDbXrefGraphNode::kFirstLevel);
        node->setBtrId(id);
      }
      continue;
    }
    KrDbXrefGraphNode* const node = graph.addNode(record->name(), id, record->xrefStatus(), target);
    nodes.emplace(key, node);
    if (state != nullptr) node->setXrefReadSubstatus(state->substatus);
    if (fromRoot) node->setMark(KrDbXrefGraphNode::kFirstLevel);
    if (checkFileTimes && target != nullptr && newer.Of(target)) {
      node->setXrefNotificationStatus(KrDbXrefGraphNode::kNotifyNewerVersionAvailable);
    }
    parent->addEdgeToNew(node);
    if (target != nullptr) push(node, target);
  }
}

// The graph built during the open in progress, for the call after the
// one that built it: the module's, when it is told of the drawing, and a
// client's right after ask for the same graph. The next call is handed the
// kept graph itself, not a copy: two graphs of a large project at once cost
// a few hundred bytes a drawing at the open's peak, next to the client's
// own work. A call after that builds again (and keeps that).
struct KeptGraph {
  KrDbDatabase const* database = nullptr;
  std::uint64_t open = 0;
  std::uint64_t changes = 0;
  bool includeGhosts = false;
  bool checkFileTimes = false;
  bool sawGhost = false;
  KrDbXrefGraph graph;

  bool Serves(KrDbDatabase const* of, bool ghosts, bool fileTimes) const noexcept {
    return of == database && open == Korv::Db::OneOpenFileTimes::Current() && changes == Korv::Db::ChangeCount() &&
           fileTimes == checkFileTimes && (ghosts == includeGhosts || !sawGhost);
  }
};

std::unique_ptr<KeptGraph>& Kept() {
  static std::unique_ptr<KeptGraph> kept;
  return kept;
}

struct ReleasedAtOpenEnd {
  ReleasedAtOpenEnd() {
    Korv::Db::OneOpenFileTimes::AtEnd([]() noexcept { Kept().reset(); });
  }
} const releasedAtOpenEnd;

}  // namespace

Korv::ErrorStatus krdbGetHostDwgXrefGraph(KrDbDatabase const* database, KrDbXrefGraph& graph, bool includeGhosts,
                                          bool checkFileTimes) {
  graph.reset();
  if (database == nullptr) return Korv::eNullObjectPointer;
  std::unique_ptr<KeptGraph>& kept = Kept();
  if (kept != nullptr && kept->Serves(database, includeGhosts, checkFileTimes)) {
    graph.takeFrom(kept->graph);
    kept.reset();
    return Korv::eOk;
  }
  bool sawGhost = false;
  Build(database, graph, includeGhosts, checkFileTimes, sawGhost);
  if (Korv::Db::OneOpenFileTimes::Current() != 0) {
    if (kept == nullptr) kept = std::make_unique<KeptGraph>();
    kept->graph.copyFrom(graph);
    kept->database = database;
    kept->open = Korv::Db::OneOpenFileTimes::Current();
    kept->changes = Korv::Db::ChangeCount();
    kept->includeGhosts = includeGhosts;
    kept->checkFileTimes = checkFileTimes;
    kept->sawGhost = sawGhost;
  }
  return Korv::eOk;
}

Korv::ErrorStatus krdbXrefBreakCycles(KrDbDatabase const* /*database*/, KrDbXrefGraph& graph, bool markCycles,
                                      bool markOnly, bool detachIncoming) {
  if (graph.isEmpty()) return Korv::eInvalidInput;
  struct Step {
    KrDbXrefGraphNode* node;
    std::vector<KrDbXrefGraphNode*> out;
    std::size_t next = 0;
  };
  std::unordered_map<KrDbXrefGraphNode const*, std::size_t> onChain;  // node -> its place on the chain
  std::unordered_set<KrDbXrefGraphNode const*> done;
  std::vector<Step> chain;
  auto enter = [&](KrDbXrefGraphNode* node) {
    onChain.emplace(node, chain.size());
    chain.push_back(Step{node, node->outgoing(), 0});
  };
  enter(graph.rootNode());
  while (!chain.empty()) {
    Step& step = chain.back();
    if (step.next == step.out.size()) {
      onChain.erase(step.node);
      done.insert(step.node);
      chain.pop_back();
      continue;
    }
    KrDbXrefGraphNode* const from = step.node;
    KrDbXrefGraphNode* const to = step.out[step.next++];
    if (auto const ancestor = onChain.find(to); ancestor != onChain.end()) {
      if (markCycles) {
        for (std::size_t i = ancestor->second; i < chain.size(); ++i) chain[i].node->setMark(KrDbXrefGraphNode::kInCycle);
      }
      if (!markOnly) from->removeEdgeTo(to, detachIncoming);
      continue;
    }
    if (done.count(to) == 0) enter(to);
  }
  return Korv::eOk;
}

const wchar_t* krdbOriginalXrefFullPathFor(KrDbDatabase const* database) {
  return database == nullptr ? L"" : database->fileName().c_str();
}
