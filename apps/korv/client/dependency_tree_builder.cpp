#include "apps/korv/client/dependency_tree_builder.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "apps/korv/client/other_references.h"
#include "apps/korv/client/overlay.h"
#include "host/app/document.h"
#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/db/object.h"
#include "host/platform/case_fold.h"
#include "host/util/path.h"
#include "host/xref/reference_set.h"
#include "host/xref/xref_graph.h"
#include "host/xref/xref_settings.h"
#include "xrefservice/records/file_data_status_mapping.h"
#include "xrefservice/references/xref_path.h"

namespace Korv::Cli {

namespace {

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
std::vector<std::wstring> SearchedPlaces(KrDbObjectId recordId, KrDbDatabase const* parent,
                                         std::wstring const& hostFolder) {
  KrDbBlockTableRecord* record = nullptr;
  if (recordId.isNull() || krdbOpenObject(record, recordId, KrDb::kForRead, true) != Korv::eOk) return {};
  std::wstring const saved = record->pathName();
  record->close();
  std::wstring const folder =
      parent != nullptr && !parent->fileName().empty() ? Util::Path::GetDirectoryName(parent->fileName()) : hostFolder;
  return Korv::Xref::ReferenceSearchPlaces(saved, folder);
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = Util::ToUpperInvariant(c);
  return text;
}

TreeEntry EntryOf(KrDbDatabase const& host, KrDbXrefGraphNode const& parent, KrDbXrefGraphNode const& node,
                  int depth) {
  TreeEntry entry;
  entry.depth = depth;
  entry.name = node.name();
  if (!node.btrId().isNull()) entry.path = ZdxUtil::GetXrefPath(host, node.btrId(), false);
  if (Korv::Xref::ReferenceSet const* const set = Korv::Xref::SetOf(&host); set != nullptr && !entry.path.empty()) {
    auto const* const state = set->StateOf(node.btrId());
    if (state != nullptr && state->path() == entry.path) entry.native = state->native();
  }
  entry.status = Attachment::GetFileDataStatus(node);
  entry.hostStatus = node.xrefStatus();
  if (entry.hostStatus == KrDb::kFileNotFound || entry.hostStatus == KrDb::kUnresolved) {
    entry.readSubstatus = node.xrefReadSubstatus();
  }
  // The node keeps the record of the first parent that attaches it: for
  // that parent it is the record, and the name need not be looked up.
  KrDbDatabase const* const parentDatabase = parent.database();
  KrDbObjectId const own = parentDatabase != nullptr && !node.btrId().isNull() && node.btrId().database() == parentDatabase
                               ? node.btrId()
                               : RecordIn(parentDatabase, node.name());
  entry.overlay = IsOverlay(own.isNull() ? node.btrId() : own);
  if (entry.hostStatus == KrDb::kFileNotFound) {
    entry.searched = SearchedPlaces(own.isNull() ? node.btrId() : own, parent.database(),
                                    Util::Path::GetDirectoryName(host.fileName()));
  }
  return entry;
}

// The entry of a reference block that attaches the top drawing again.
TreeEntry BackReference(KrDbDatabase const& host, KrDbObjectId recordId, int depth) {
  TreeEntry entry;
  entry.depth = depth;
  KrDbBlockTableRecord* record = nullptr;
  if (krdbOpenObject(record, recordId, KrDb::kForRead) != Korv::eOk) return entry;
  entry.name = record->name();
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
  KrDbXrefGraph graph;
  krdbGetHostDwgXrefGraph(&host, graph, false, true);
  graph.markUnresolvedTrees();

  // An entry per edge of the graph, besides the drawing's own and the other
  // kinds: room made once, not doubled into (a project's tree is one of
  // the larger things held while it is open).
  std::size_t edges = 0;
  for (int i = 0; i < graph.numNodes(); ++i) edges += static_cast<std::size_t>(graph.xrefNode(i)->numOut());
  tree.entries.reserve(1 + edges);

  TreeEntry root;
  root.path = document.fileName();
  root.name = Util::Path::GetFileName(root.path);
  if (root.name.empty()) root.name = document.title();
  tree.entries.push_back(root);
  KrDbXrefGraphNode const* const rootNode = graph.rootNode();
  if (rootNode == nullptr) return tree;

  // Depth first with an explicit stack (nesting may be deep): each frame is
  // a node whose outgoing edges are being listed. A node is expanded once;
  // `onChain` tells a circular edge from one to a shared drawing.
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
  std::vector<char> expanded(static_cast<std::size_t>(graph.numNodes()), 0);
  std::vector<char> onChain(expanded.size(), 0);
  // The graph numbers its nodes; the walk keeps its marks by that number.
  std::unordered_map<KrDbXrefGraphNode const*, std::size_t> index;
  index.reserve(expanded.size());
  for (int i = 0; i < graph.numNodes(); ++i) index.emplace(graph.xrefNode(i), static_cast<std::size_t>(i));
  expanded[0] = onChain[0] = 1;
  std::unordered_set<KrDbDatabase const*> chainFiles{&host};
  std::unordered_set<KrDbDatabase const*> listedFiles{&host};
  listedFiles.reserve(expanded.size());
  std::unordered_set<std::wstring> listedPaths;

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.node->numOut()) {
      for (TreeEntry& other : frame.others) tree.entries.push_back(std::move(other));
      onChain[index.at(frame.node)] = 0;
      if (frame.node != rootNode && frame.node->xrefStatus() == KrDb::kResolved) chainFiles.erase(frame.node->database());
      stack.pop_back();
      continue;
    }
    int const at = frame.next++;
    KrDbXrefGraphNode const* const child = frame.node->out(at);
    if (child == nullptr) continue;
    int const depth = static_cast<int>(stack.size());
    TreeEntry entry = EntryOf(host, *frame.node, *child, depth);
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
    std::size_t const childIndex = index.at(child);
    // The graph has a node per block name; a file attached under two names
    // is still one file, listed in full once (a loaded one is known by its
    // database, one that is not by the path the module gives it).
    KrDbDatabase const* const file = child->xrefStatus() == KrDb::kResolved ? child->database() : nullptr;
    bool const fileOnChain = file != nullptr && chainFiles.count(file) != 0;
    bool const fileSeen = file != nullptr ? !listedFiles.insert(file).second
                                          : child != rootNode && !listedPaths.insert(Upper(entry.path)).second;
    if (onChain[childIndex] != 0 || fileOnChain) {
      entry.repeat = TreeEntry::Repeat::kCycle;
    } else if (expanded[childIndex] != 0 || fileSeen) {
      entry.repeat = TreeEntry::Repeat::kShared;
    }
    bool const expand = entry.repeat == TreeEntry::Repeat::kNone;
    if (expand) ++tree.drawings;
    tree.entries.push_back(std::move(entry));
    if (expand) {
      expanded[childIndex] = onChain[childIndex] = 1;
      if (file != nullptr) chainFiles.insert(file);
      std::vector<TreeEntry> others =
          child->xrefStatus() == KrDb::kResolved ? othersOf(child, depth + 1) : std::vector<TreeEntry>();
      stack.push_back({child, 0, std::move(others)});
    }
  }
  return tree;
}

}  // namespace Korv::Cli
