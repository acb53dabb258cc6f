#include "host/xref/xref_graph.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <span>
#include <system_error>
#include <unordered_map>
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

struct KrDbXrefGraph::Block {
  alignas(KrDbXrefGraphNode) std::byte bytes[kBlockNodes * sizeof(KrDbXrefGraphNode)];
};

KrDbXrefGraph::KrDbXrefGraph() = default;
KrDbXrefGraph::~KrDbXrefGraph() { reset(); }

KrDbXrefGraphNode* KrDbXrefGraph::At(std::size_t index) const noexcept {
  Block& block = *blocks_[index / kBlockNodes];
  return std::launder(reinterpret_cast<KrDbXrefGraphNode*>(block.bytes)) + index % kBlockNodes;
}

KrDbXrefGraphNode& KrDbXrefGraph::Emplace(std::wstring name, KrDbObjectId blockTableRecordId, KrDb::XrefStatus status,
                                          KrDbDatabase* database) {
  if (count_ == blocks_.size() * kBlockNodes) blocks_.push_back(std::make_unique_for_overwrite<Block>());
  Block& block = *blocks_.back();
  void* const place = block.bytes + (count_ % kBlockNodes) * sizeof(KrDbXrefGraphNode);
  auto* const node = ::new (place) KrDbXrefGraphNode(std::move(name), blockTableRecordId, status, database);
  node->place_ = static_cast<std::uint32_t>(count_);
  ++count_;
  return *node;
}

KrDbXrefGraphNode* KrDbXrefGraph::xrefNode(KrDbObjectId blockTableRecordId) const {
  std::uint32_t const found = byRecord_.Find(blockTableRecordId.value());
  return found == byRecord_.kNone ? nullptr : xrefNode(static_cast<int>(found));
}

KrDbXrefGraphNode* KrDbXrefGraph::xrefNode(KrDbDatabase const* database) const {
  std::uint32_t const found = byDatabase_.Find(database);
  return found == byDatabase_.kNone ? nullptr : xrefNode(static_cast<int>(found));
}

void KrDbXrefGraph::reset() {
  byRecord_.Clear();
  byDatabase_.Clear();
  // Newest first, as they were made.
  while (count_ > 0) At(--count_)->~KrDbXrefGraphNode();
  blocks_.clear();
}

KrDbXrefGraphNode* KrDbXrefGraph::addNode(std::wstring name, KrDbObjectId blockTableRecordId, KrDb::XrefStatus status,
                                          KrDbDatabase* database) {
  KrDbXrefGraphNode& node = Emplace(std::move(name), blockTableRecordId, status, database);
  std::uint32_t const at = node.place_;
  if (!blockTableRecordId.isNull()) byRecord_.Add(blockTableRecordId.value(), at);
  if (database != nullptr) byDatabase_.Add(database, at);
  return &node;
}

void KrDbXrefGraph::addRecordId(KrDbObjectId id, KrDbXrefGraphNode* node) {
  if (!id.isNull() && node != nullptr) byRecord_.Add(id.value(), static_cast<std::uint32_t>(node->place_));
}

void KrDbXrefGraph::reserve(std::size_t nodes, std::size_t recordIds) {
  byDatabase_.Reserve(nodes);
  byRecord_.Reserve(recordIds);
}

void KrDbXrefGraph::copyFrom(KrDbXrefGraph const& other) {
  if (&other == this) return;
  reset();
  for (std::size_t i = 0; i < other.count_; ++i) {
    KrDbXrefGraphNode const& from = *other.At(i);
    KrDbXrefGraphNode& to = Emplace(from.name_, from.btrId_, from.status_, from.database_);
    to.marks_ = from.marks_;
    to.notification_ = from.notification_;
    to.readSubstatus_ = from.readSubstatus_;
  }
  auto same = [this](KrDbXrefGraphNode const* node) { return At(node->place_); };
  for (std::size_t i = 0; i < count_; ++i) {
    KrDbXrefGraphNode const& from = *other.At(i);
    KrDbXrefGraphNode& to = *At(i);
    to.out_.reserve(from.out_.size());
    for (KrDbXrefGraphNode const* const node : from.out_.view()) to.out_.push_back(same(node));
    to.in_.reserve(from.in_.size());
    for (KrDbXrefGraphNode const* const node : from.in_.view()) to.in_.push_back(same(node));
  }
  // The nodes are where they are in `other`, so its tables name them.
  byRecord_.CopyFrom(other.byRecord_);
  byDatabase_.CopyFrom(other.byDatabase_);
}

void KrDbXrefGraph::clearMarks(std::uint32_t marks) {
  for (std::size_t i = 0; i < count_; ++i) At(i)->clearMark(marks);
}

std::vector<char> KrDbXrefGraph::unresolvedTrees() const {
  if (count_ == 0) return {};
  auto failed = [](KrDbXrefGraphNode const* node) {
    return node->xrefStatus() == KrDb::kFileNotFound || node->xrefStatus() == KrDb::kUnresolved;
  };
  // What the root reaches through loadable drawings only is clean; the rest
  // is marked.
  std::vector<char> marked(count_, 1);
  marked[0] = 0;
  std::vector<KrDbXrefGraphNode const*> pending{At(0)};
  while (!pending.empty()) {
    KrDbXrefGraphNode const* const node = pending.back();
    pending.pop_back();
    for (KrDbXrefGraphNode const* const next : node->outgoing()) {
      if (!failed(next) && marked[next->place_] != 0) {
        marked[next->place_] = 0;
        pending.push_back(next);
      }
    }
  }
  return marked;
}

bool KrDbXrefGraph::markUnresolvedTrees() {
  clearMarks(KrDbXrefGraphNode::kInUnresolvedTree);
  std::vector<char> const marked = unresolvedTrees();
  bool any = false;
  for (std::size_t i = 0; i < count_; ++i) {
    if (marked[i] != 0) {
      At(i)->setMark(KrDbXrefGraphNode::kInUnresolvedTree);
      any = true;
    }
  }
  return any;
}

namespace {

struct Frame {
  KrDbXrefGraphNode* node;
  // The drawing's reference blocks as the loader saw them, or its block
  // table's records: building reads, and so changes no table.
  std::span<KrDbObjectId const> records;
  // With the loader's reference blocks: the database the load gave each.
  std::span<std::uint32_t const> targets;
  std::size_t next = 0;
};

// A reference that is not loaded is known by its path and block name.
// Names and paths compare in the host's case rule; the key refers to the
// strings of the records and the loader's states, which building does not
// change.
struct NodeKey {
  std::wstring_view path;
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
    return a.hash == b.hash && SameFolded(a.name, b.name) && SameFolded(a.path, b.path);
  }
};

NodeKey Key(std::wstring_view path, std::wstring_view name) {
  return NodeKey{path, name, FoldedHash(name, FoldedHash(path, 0xCBF29CE484222325ULL) * 0x9E3779B97F4A7C15ULL)};
}

// Builds the graph; `sawGhost` tells whether some reference's block is
// erased (whether includeGhosts made a difference).
//
// A loaded drawing is found by its database (the graph's own index, whose
// first node is the drawing's first name); the few nodes of one database
// under other names are chained from there, so a name is compared only
// between references of one file. A drawing not loaded is known by its path
// and block name. A loaded reference's record state is not asked for: the
// loader resolves no nested overlay, and a read substatus only says why a
// reference did not load.
void Build(KrDbDatabase const* database, KrDbXrefGraph& graph, bool includeGhosts, bool checkFileTimes,
           bool& sawGhost) {
  sawGhost = false;
  Korv::Xref::ReferenceSet* const set = Korv::Xref::SetOf(database);
  auto* const root = const_cast<KrDbDatabase*>(database);
  KrDbXrefGraphNode* const rootNode = graph.addNode(Util::Path::GetFileNameWithoutExtension(database->fileName()),
                                                    KrDbObjectId(), KrDb::kNotAnXref, root);
  // About a node per loaded drawing, and a few for references not loaded;
  // a database for each loaded drawing and the root; a record id for each
  // reference block.
  std::size_t const expected = set->LoadedCount() + set->LoadedCount() / 8 + 16;
  graph.reserve(set->LoadedCount() + 2, set->ReferenceCount() + 1);
  std::unordered_map<NodeKey, KrDbXrefGraphNode*, NodeKeyHash, NodeKeyEqual> notLoaded;
  // By node index: the next node over the same database; whether the node
  // is on the chain being walked (a database is on it at most once).
  std::vector<KrDbXrefGraphNode*> sameDatabase;
  sameDatabase.reserve(expected);
  sameDatabase.push_back(nullptr);
  std::vector<char> onChain;
  onChain.reserve(expected);
  onChain.push_back(0);
  std::vector<Frame> stack;
  using View = Korv::Xref::ReferenceSet::DrawingView;
  using Korv::Xref::ReferenceSet;
  // What the loader saw stands while nothing has changed since (for every
  // drawing, or for none): each drawing's reference blocks and the
  // databases the load gave them, without a walk of the drawing's other
  // blocks or a look-up of each database. Else the block tables are read.
  View const rootView = set->ViewOf(root);
  bool const loaderSaw = rootView.referencesKnown;
  // With what the loader saw: by place in the set, the first node of the
  // drawing (what graph.xrefNode(database) answers).
  std::vector<KrDbXrefGraphNode*> firstOf(loaderSaw ? set->LoadedCount() : 0, nullptr);
  KrDbXrefGraphNode* firstOfHost = root == &set->host() ? rootNode : nullptr;
  auto firstAt = [&](std::uint32_t at) -> KrDbXrefGraphNode*& {
    return at == ReferenceSet::kHostDrawing ? firstOfHost : firstOf[at];
  };
  if (loaderSaw) firstAt(rootView.at) = rootNode;
  auto push = [&](KrDbXrefGraphNode* node, KrDbDatabase* drawing, View const& seen) {
    std::span<KrDbObjectId const> records = seen.references;
    if (!seen.referencesKnown) {
      auto const* const table = KrDbBlockTable::cast(ObjectTable::Find(drawing->blockTableId()));
      if (table != nullptr) records = table->recordIds();
    }
    onChain[static_cast<std::size_t>(node->graphIndex())] = 1;
    stack.push_back(Frame{node, records, seen.targets, 0});
  };
  auto add = [&](KrDbBlockTableRecord const& record, KrDbObjectId id, KrDbDatabase* target) {
    KrDbXrefGraphNode* const node = graph.addNode(record.name(), id, record.xrefStatus(), target);
    sameDatabase.push_back(nullptr);
    onChain.push_back(0);
    return node;
  };
  auto reached = [&](KrDbXrefGraphNode* parent, KrDbXrefGraphNode* node, KrDbObjectId id) {
    parent->addEdgeTo(node);
    graph.addRecordId(id, node);
    if (parent == rootNode && !node->isFirstLevel()) {
      node->setMark(KrDbXrefGraphNode::kFirstLevel);
      node->setBtrId(id);
    }
  };
  push(rootNode, root, rootView);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.records.size()) {
      onChain[static_cast<std::size_t>(frame.node->graphIndex())] = 0;
      stack.pop_back();
      continue;
    }
    std::size_t const at = frame.next++;
    KrDbObjectId const id = frame.records[at];
    KrDbXrefGraphNode* const parent = frame.node;
    bool const fromRoot = parent == rootNode;
    auto const* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(id));
    if (record == nullptr || !record->isFromExternalReference()) continue;
    if (record->isErased()) {
      sawGhost = true;
      if (!includeGhosts) continue;
    }
    std::uint32_t const targetAt = loaderSaw ? frame.targets[at] : ReferenceSet::kNoTarget;
    View const seen = targetAt != ReferenceSet::kNoTarget ? set->ViewAt(targetAt) : View{};
    KrDbDatabase* target = nullptr;
    if (!loaderSaw) {
      target = record->xrefDatabase(true);
    } else if (targetAt == ReferenceSet::kHostDrawing) {
      target = &set->host();
    } else if (targetAt != ReferenceSet::kNoTarget) {
      target = seen.loaded->database.get();
    }
    Korv::Xref::ReferenceSet::RecordState const* state = nullptr;
    if (target == nullptr || record->xrefStatus() != KrDb::kResolved) {
      state = set->StateOf(id);
      if (state != nullptr && state->nestedOverlay) continue;
    }
    if (target != nullptr) {
      KrDbXrefGraphNode* const first = loaderSaw ? firstAt(targetAt) : graph.xrefNode(target);
      KrDbXrefGraphNode* named = nullptr;
      KrDbXrefGraphNode* last = first;
      for (KrDbXrefGraphNode* node = first; node != nullptr;
           node = sameDatabase[static_cast<std::size_t>(node->graphIndex())]) {
        if (onChain[static_cast<std::size_t>(node->graphIndex())] != 0) {
          // A circular reference: an edge back to the ancestor.
          named = node;
          break;
        }
        if (named == nullptr && SameFolded(node->name(), record->name())) named = node;
        last = node;
      }
      if (named != nullptr) {
        if (onChain[static_cast<std::size_t>(named->graphIndex())] != 0) {
          parent->addEdgeTo(named);
          graph.addRecordId(id, named);
        } else {
          reached(parent, named, id);
        }
        continue;
      }
      KrDbXrefGraphNode* const node = add(*record, id, target);
      if (state != nullptr) node->setXrefReadSubstatus(state->substatus);
      if (fromRoot) node->setMark(KrDbXrefGraphNode::kFirstLevel);
      View const drawing = loaderSaw ? seen : set->ViewOf(target);
      if (last != nullptr) {
        // Another name of a drawing the graph has: its file was asked for.
        sameDatabase[static_cast<std::size_t>(last->graphIndex())] = node;
        node->setXrefNotificationStatus(first->xrefNotificationStatus());
      } else {
        if (loaderSaw) firstAt(targetAt) = node;
        if (checkFileTimes && drawing.loaded != nullptr && ReferenceSet::IsNewerOnDisk(*drawing.loaded)) {
          node->setXrefNotificationStatus(KrDbXrefGraphNode::kNotifyNewerVersionAvailable);
        }
      }
      parent->addEdgeToNew(node);
      push(node, target, drawing);
      continue;
    }
    NodeKey const key = Key(state != nullptr ? state->path() : record->pathName(), record->name());
    if (auto const known = notLoaded.find(key); known != notLoaded.end()) {
      reached(parent, known->second, id);
      continue;
    }
    KrDbXrefGraphNode* const node = add(*record, id, nullptr);
    notLoaded.emplace(key, node);
    if (state != nullptr) node->setXrefReadSubstatus(state->substatus);
    if (fromRoot) node->setMark(KrDbXrefGraphNode::kFirstLevel);
    parent->addEdgeToNew(node);
  }
}

// The graph built during the open in progress, for the calls after the
// first: the module's, when it is told of the drawing, and a client's right
// after ask for the same graph. Shared with the views handed out, which may
// outlive it.
struct KeptGraph {
  KrDbDatabase const* database = nullptr;
  std::uint64_t open = 0;
  std::uint64_t changes = 0;
  bool includeGhosts = false;
  bool checkFileTimes = false;
  bool sawGhost = false;
  std::shared_ptr<KrDbXrefGraph const> graph;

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

// The graph kept for the open in progress, built when none serves.
std::shared_ptr<KrDbXrefGraph const> KeptGraphOf(KrDbDatabase const* database, bool includeGhosts,
                                                 bool checkFileTimes) {
  std::unique_ptr<KeptGraph>& kept = Kept();
  if (kept != nullptr && kept->Serves(database, includeGhosts, checkFileTimes)) return kept->graph;
  auto graph = std::make_shared<KrDbXrefGraph>();
  bool sawGhost = false;
  Build(database, *graph, includeGhosts, checkFileTimes, sawGhost);
  if (kept == nullptr) kept = std::make_unique<KeptGraph>();
  kept->graph = graph;
  kept->database = database;
  kept->open = Korv::Db::OneOpenFileTimes::Current();
  kept->changes = Korv::Db::ChangeCount();
  kept->includeGhosts = includeGhosts;
  kept->checkFileTimes = checkFileTimes;
  kept->sawGhost = sawGhost;
  return graph;
}

}  // namespace

Korv::ErrorStatus krdbGetHostDwgXrefGraph(KrDbDatabase const* database, KrDbXrefGraph& graph, bool includeGhosts,
                                          bool checkFileTimes) {
  graph.reset();
  if (database == nullptr) return Korv::eNullObjectPointer;
  if (Korv::Db::OneOpenFileTimes::Current() == 0) {
    bool sawGhost = false;
    Build(database, graph, includeGhosts, checkFileTimes, sawGhost);
  } else {
    graph.copyFrom(*KeptGraphOf(database, includeGhosts, checkFileTimes));
  }
  return Korv::eOk;
}

std::shared_ptr<KrDbXrefGraph const> krdbHostDwgXrefGraphView(KrDbDatabase const* database, bool includeGhosts,
                                                              bool checkFileTimes) {
  if (database == nullptr) return nullptr;
  if (Korv::Db::OneOpenFileTimes::Current() != 0) return KeptGraphOf(database, includeGhosts, checkFileTimes);
  auto graph = std::make_shared<KrDbXrefGraph>();
  bool sawGhost = false;
  Build(database, *graph, includeGhosts, checkFileTimes, sawGhost);
  return graph;
}

Korv::ErrorStatus krdbXrefBreakCycles(KrDbDatabase const* /*database*/, KrDbXrefGraph& graph, bool markCycles,
                                      bool markOnly, bool detachIncoming) {
  if (graph.isEmpty()) return Korv::eInvalidInput;
  struct Step {
    KrDbXrefGraphNode* node;
    std::vector<KrDbXrefGraphNode*> out;
    std::size_t next = 0;
  };
  // By node index: its place on the chain (kOff when not on it); whether
  // it has been walked.
  constexpr std::size_t kOff = static_cast<std::size_t>(-1);
  std::size_t const count = static_cast<std::size_t>(graph.numNodes());
  std::vector<std::size_t> onChain(count, kOff);
  std::vector<char> done(count, 0);
  auto at = [](KrDbXrefGraphNode const* node) { return static_cast<std::size_t>(node->graphIndex()); };
  std::vector<Step> chain;
  auto enter = [&](KrDbXrefGraphNode* node) {
    onChain[at(node)] = chain.size();
    auto const out = node->outgoing();
    chain.push_back(Step{node, std::vector<KrDbXrefGraphNode*>(out.begin(), out.end()), 0});
  };
  enter(graph.rootNode());
  while (!chain.empty()) {
    Step& step = chain.back();
    if (step.next == step.out.size()) {
      onChain[at(step.node)] = kOff;
      done[at(step.node)] = 1;
      chain.pop_back();
      continue;
    }
    KrDbXrefGraphNode* const from = step.node;
    KrDbXrefGraphNode* const to = step.out[step.next++];
    if (std::size_t const ancestor = onChain[at(to)]; ancestor != kOff) {
      if (markCycles) {
        for (std::size_t i = ancestor; i < chain.size(); ++i) chain[i].node->setMark(KrDbXrefGraphNode::kInCycle);
      }
      if (!markOnly) from->removeEdgeTo(to, detachIncoming);
      continue;
    }
    if (done[at(to)] == 0) enter(to);
  }
  return Korv::eOk;
}

const wchar_t* krdbOriginalXrefFullPathFor(KrDbDatabase const* database) {
  return database == nullptr ? L"" : database->fileName().c_str();
}
