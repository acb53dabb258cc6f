#include "apps/korv/client/dependency_tree_builder.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "apps/korv/client/other_references.h"
#include "apps/korv/client/overlay.h"
#include "host/app/document.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/platform/path_mapping.h"
#include "host/platform/utf8.h"
#include "host/db/object.h"
#include "host/platform/case_fold.h"
#include "host/util/path.h"
#include "host/xref/reference_set.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_settings.h"
#include "xrefservice/records/file_data_status_mapping.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/xref_path.h"

namespace Korv::Cli {

namespace {

using ZdxUtil::Detail::ScopedOpen;

// A project's tree holds an entry per reference until it is written.
static_assert(sizeof(TreeEntry) <= 88);

// The record by which `parent`'s drawing attaches `name`: overlay or not is
// a property of each attachment, while a node shared by several parents
// keeps only the first parent's record. Null when the parent's drawing is
// not loaded or has no such block.
KrDbObjectId RecordIn(KrDbDatabase const* parent, std::wstring const& name) {
  KrDbObjectId id;
  KrDbBlockTable* table = nullptr;
  if (parent == nullptr || parent->getBlockTable(table, KrDb::kForRead) != Korv::eOk) return id;
  if (table->getAt(name.c_str(), id) != Korv::eOk) id = KrDbObjectId();
  table->close();
  return id;
}

// The reference of `parent` whose drawing is `target` (a circular reference
// back to the top drawing has no graph node of its own); null when none.
KrDbObjectId RecordAttaching(KrDbDatabase const* parent, KrDbDatabase const* target) {
  KrDbObjectId found;
  KrDbBlockTable* table = nullptr;
  if (parent == nullptr || parent->getBlockTable(table, KrDb::kForRead) != Korv::eOk) return found;
  KrDbBlockTableIterator* iterator = nullptr;
  if (table->newIterator(iterator) == Korv::eOk) {
    for (; !iterator->done() && found.isNull(); iterator->step()) {
      KrDbBlockTableRecord* record = nullptr;
      if (iterator->getRecord(record, KrDb::kForRead) != Korv::eOk) continue;
      if (record->isFromExternalReference() && record->xrefDatabase(true) == target) found = record->objectId();
      record->close();
    }
    delete iterator;
  }
  table->close();
  return found;
}

// Where the host looked for a reference of `parent` that was not found.
std::vector<std::wstring> SearchedPlaces(KrDbBlockTableRecord const& record, KrDbDatabase const* parent,
                                         std::wstring const& hostFolder) {
  std::wstring const folder =
      parent != nullptr && !parent->fileName().empty() ? Util::Path::GetDirectoryName(parent->fileName()) : hostFolder;
  return Korv::Xref::ReferenceSearchPlaces(record.pathName(), folder);
}

std::vector<std::wstring> SearchedPlaces(KrDbObjectId recordId, KrDbDatabase const* parent,
                                         std::wstring const& hostFolder) {
  ScopedOpen<KrDbBlockTableRecord> const record(recordId, KrDb::kForRead, true);
  return record ? SearchedPlaces(*record, parent, hostFolder) : std::vector<std::wstring>();
}

// What stays the same for every entry of one tree.
struct TreeContext {
  KrDbDatabase const& host;
  Korv::Xref::ReferenceSet const* set;
  std::wstring hostFolder;
  // By node index: in a tree below a drawing that could not be loaded.
  std::vector<char> unresolvedTrees;
};

// The module's status of the node, as it gives it once the graph's
// unresolved trees are marked (the graph is the open's, read as it stands).
Coffra::FileDataStatus::Value StatusOf(TreeContext const& tree, KrDbXrefGraphNode const& node) {
  if (tree.unresolvedTrees[static_cast<std::size_t>(node.graphIndex())] == 0) {
    return Attachment::GetFileDataStatus(node);
  }
  KrDbXrefGraphNode marked(std::wstring(), node.btrId(), node.xrefStatus(), node.database());
  marked.setMarkFlags(node.markFlags() | KrDbXrefGraphNode::kInUnresolvedTree);
  marked.setXrefNotificationStatus(node.xrefNotificationStatus());
  marked.setXrefReadSubstatus(node.xrefReadSubstatus());
  return Attachment::GetFileDataStatus(marked);
}

// The entry of `node` under `parent`. The node's record is opened once for
// all it tells: the module's path, overlay or not, where the host looked.
TreeEntry EntryOf(TreeContext const& tree, KrDbXrefGraphNode const& parent, KrDbXrefGraphNode const& node,
                  int depth) {
  TreeEntry entry;
  entry.depth = depth;
  entry.name = Util::MakeNarrowString(node.name());
  ScopedOpen<KrDbBlockTableRecord> record;
  if (!node.btrId().isNull()) record = ScopedOpen<KrDbBlockTableRecord>(node.btrId(), KrDb::kForRead);
  // The module's first answer for a loaded reference is where the host
  // found its database, which the node holds: the record's own database.
  // Both kept once, as the host keeps them.
  std::wstring const* const found =
      record && node.database() != nullptr && !node.database()->fileName().empty() ? &node.database()->fileName()
                                                                                    : nullptr;
  if (found != nullptr) {
    entry.path = node.database()->sharedFileName();
  } else if (record) {
    entry.path = ZdxUtil::GetXrefPath(tree.host, record.get(), nullptr, false);
  }
  if (tree.set != nullptr && !entry.path.empty()) {
    // A record that found its database's file shares that path; one whose
    // file was not found shares the path it was looked for under, when
    // that is the module's answer (the host keeps it until the next load).
    auto const* const state = tree.set->StateOf(node.btrId());
    if (state != nullptr && (&state->path() == found || state->path() == *entry.path)) {
      entry.native = state->nativePath;
      if (found == nullptr && state->hostPath != nullptr) entry.path = state->hostPath;
    }
  }
  entry.status = StatusOf(tree, node);
  entry.hostStatus = node.xrefStatus();
  if (entry.hostStatus == KrDb::kFileNotFound || entry.hostStatus == KrDb::kUnresolved) {
    entry.readSubstatus = node.xrefReadSubstatus();
  }
  // The node keeps the record of the first parent that attaches it: for
  // that parent it is the record, and the name need not be looked up.
  KrDbDatabase const* const parentDatabase = parent.database();
  bool const ownRecord =
      parentDatabase != nullptr && !node.btrId().isNull() && node.btrId().database() == parentDatabase;
  KrDbObjectId const own = ownRecord ? node.btrId() : RecordIn(parentDatabase, node.name());
  if (own.isNull() || own == node.btrId()) {
    entry.overlay = record && record->isFromOverlayReference();
    if (entry.hostStatus == KrDb::kFileNotFound && record) {
      entry.searched = SearchedPlaces(*record, parentDatabase, tree.hostFolder);
    } else if (entry.hostStatus == KrDb::kFileNotFound) {
      entry.searched = SearchedPlaces(node.btrId(), parentDatabase, tree.hostFolder);
    }
  } else {
    entry.overlay = IsOverlay(own);
    if (entry.hostStatus == KrDb::kFileNotFound) entry.searched = SearchedPlaces(own, parentDatabase, tree.hostFolder);
  }
  return entry;
}

// The entry of a reference block that attaches the top drawing again.
TreeEntry BackReference(KrDbDatabase const& host, KrDbObjectId recordId, int depth) {
  TreeEntry entry;
  entry.depth = depth;
  KrDbBlockTableRecord* record = nullptr;
  if (krdbOpenObject(record, recordId, KrDb::kForRead) != Korv::eOk) return entry;
  entry.name = Util::MakeNarrowString(record->name());
  entry.hostStatus = record->xrefStatus();
  entry.overlay = record->isFromOverlayReference();
  record->close();
  entry.path = ZdxUtil::GetXrefPath(host, recordId, false);
  entry.status = Attachment::GetFileDataStatus(entry.hostStatus);
  return entry;
}

}  // namespace

DependencyTree BuildDependencyTree(KrApDocument& document) {
  DependencyTree tree;
  KrDbDatabase const& host = *document.database();
  // The graph the open kept, read where it is.
  std::shared_ptr<KrDbXrefGraph const> const kept = krdbHostDwgXrefGraphView(&host, false, true);
  KrDbXrefGraph const& graph = *kept;

  // An entry per edge of the graph, besides the drawing's own and the other
  // kinds: room made once, not doubled into (a project's tree is one of
  // the larger things held while it is open).
  std::size_t edges = 0;
  for (int i = 0; i < graph.numNodes(); ++i) edges += static_cast<std::size_t>(graph.xrefNode(i)->numOut());
  tree.entries.reserve(1 + edges);

  TreeEntry root;
  root.path = std::wstring(document.fileName());
  std::wstring name = Util::Path::GetFileName(*root.path);
  if (name.empty()) name = document.title();
  root.name = Util::MakeNarrowString(name);
  tree.entries.push_back(root);
  KrDbXrefGraphNode const* const rootNode = graph.rootNode();
  if (rootNode == nullptr) return tree;
  TreeContext const context{host, Korv::Xref::SetOf(&host), Util::Path::GetDirectoryName(host.fileName()),
                            graph.unresolvedTrees()};

  // Depth first with an explicit stack (nesting may be deep): each frame is
  // a node whose outgoing edges are being listed. A node is expanded once;
  // kOnChain tells a circular edge from one to a shared drawing.
  // The other kinds of a drawing are listed after its attached drawings.
  struct Frame {
    KrDbXrefGraphNode const* node;
    int next;
    std::vector<TreeEntry> others;
  };
  auto othersOf = [&tree](KrDbXrefGraphNode const* node, int depth) {
    std::vector<TreeEntry> others = OtherReferences(node->database(), depth);
    tree.others += others.size();
    return others;
  };
  std::vector<Frame> stack;
  stack.push_back({rootNode, 0, othersOf(rootNode, 1)});
  // Marks by node index. The graph has a node per block name; a file
  // attached under two names is still one file, listed in full once: a
  // loaded one is known by its database, whose first node keeps the file's
  // marks; one that is not loaded by the path where the host looked for it.
  auto const count = static_cast<std::size_t>(graph.numNodes());
  auto at = [](KrDbXrefGraphNode const* node) { return static_cast<std::size_t>(node->graphIndex()); };
  // One byte of marks per node (a project's graph has a node per drawing,
  // and it is held while the tree is built).
  enum : std::uint8_t { kExpanded = 1, kOnChain = 2, kFileListed = 4, kFileOnChain = 8 };
  std::vector<std::uint8_t> marks(count, 0);
  marks[0] = kExpanded | kOnChain | kFileListed | kFileOnChain;
  auto marked = [&marks](std::size_t node, int which) { return (marks[node] & which) != 0; };
  auto mark = [&marks](std::size_t node, int which, bool on) {
    marks[node] = static_cast<std::uint8_t>(on ? marks[node] | which : marks[node] & ~which);
  };
  // The node that stands for a loaded node's file (the graph's table).
  auto fileOf = [&graph, &at](KrDbXrefGraphNode const* node) -> std::size_t {
    KrDbXrefGraphNode const* const first = graph.xrefNode(node->database());
    return first != nullptr ? at(first) : at(node);
  };
  std::unordered_set<std::wstring> listedPaths;

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.node->numOut()) {
      for (TreeEntry& other : frame.others) tree.entries.push_back(std::move(other));
      mark(at(frame.node), kOnChain, false);
      if (frame.node != rootNode && frame.node->xrefStatus() == KrDb::kResolved) {
        mark(fileOf(frame.node), kFileOnChain, false);
      }
      stack.pop_back();
      continue;
    }
    int const next = frame.next++;
    KrDbXrefGraphNode const* const child = frame.node->out(next);
    if (child == nullptr) continue;
    int const depth = static_cast<int>(stack.size());
    TreeEntry entry = EntryOf(context, *frame.node, *child, depth);
    if (child == rootNode) {
      // A circular reference back to the top drawing: the root node is the
      // drawing itself, not a reference, so the entry is the attaching
      // block's own.
      if (KrDbObjectId const back = RecordAttaching(frame.node->database(), &host); !back.isNull()) {
        entry = BackReference(host, back, depth);
      } else {
        entry.path = tree.entries.front().path;
      }
    }
    entry.last = frame.next >= frame.node->numOut() && frame.others.empty();
    std::size_t const childIndex = at(child);
    bool const loaded = child->xrefStatus() == KrDb::kResolved && child->database() != nullptr;
    std::size_t const file = loaded ? fileOf(child) : childIndex;
    bool fileSeen = false;
    if (loaded) {
      fileSeen = marked(file, kFileListed);
      mark(file, kFileListed, true);
    } else if (child != rootNode) {
      Korv::Xref::ReferenceSet::RecordState const* const state =
          context.set != nullptr ? context.set->StateOf(child->btrId()) : nullptr;
      // As the host's full-path query writes it: "sub\../a.dwg" and "a.dwg"
      // from the folder above are one file.
      std::wstring const& looked = state != nullptr && !state->path().empty() ? state->path() : *entry.path;
      fileSeen = !listedPaths.insert(Util::ToUpperInvariant(Korv::Platform::FullHostPath(looked).value_or(looked))).second;
    }
    if (marked(childIndex, kOnChain) || (loaded && marked(file, kFileOnChain))) {
      entry.repeat = TreeEntry::Repeat::kCycle;
    } else if (marked(childIndex, kExpanded) || fileSeen) {
      entry.repeat = TreeEntry::Repeat::kShared;
    }
    bool const expand = entry.repeat == TreeEntry::Repeat::kNone;
    if (expand) ++tree.drawings;
    tree.entries.push_back(std::move(entry));
    if (expand) {
      mark(childIndex, kExpanded | kOnChain, true);
      if (loaded) mark(file, kFileOnChain, true);
      std::vector<TreeEntry> others =
          child->xrefStatus() == KrDb::kResolved ? othersOf(child, depth + 1) : std::vector<TreeEntry>();
      stack.push_back({child, 0, std::move(others)});
    }
  }
  return tree;
}

}  // namespace Korv::Cli
