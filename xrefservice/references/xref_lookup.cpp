#include "xrefservice/references/xref_lookup.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "host/db/block_table.h"
#include "host/db/database.h"
#include "host/util/order.h"
#include "host/util/path.h"
#include "host/xref/xref_graph.h"
#include "xrefservice/references/block_table_iterator.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/references/xref_graph_builders.h"
#include "xrefservice/references/xref_path.h"

namespace ZdxUtil {

using Detail::ScopedOpen;

namespace {

bool SameFile(const std::wstring& a, const std::wstring& b) { return Util::Order(a, b, 0, 1) == 0; }

// The nodes a path look-up considers: references, not the root.
bool IsReferenceNode(const KrDbXrefGraphNode* node) {
  return node != nullptr && node->xrefStatus() != KrDb::kNotAnXref;
}

bool ResolvesTo(const KrDbDatabase& database, const KrDbXrefGraphNode& node, const std::wstring& path) {
  return !node.btrId().isNull() && SameFile(path, GetXrefPath(database, node.btrId(), false));
}

// Whether the node's loaded database is the file at `path`.
bool LoadedFrom(const KrDbXrefGraphNode& node, const std::wstring& path) {
  if (node.database() == nullptr) return false;
  std::wstring found = krdb::OriginalXrefFullPathFor(*node.database());
  if (found.empty()) found = BlockTableRecord::PathName(node.btrId());
  return SameFile(path, found);
}

}  // namespace

KrDbObjectId GetXrefObjectId(const KrDbDatabase& database, const std::wstring& path) {
  KrDbXrefGraph graph;
  static_cast<void>(GetXrefGraph(database, graph, true));
  std::wstring const baseName = Util::Path::GetFileNameWithoutExtension(path);
  // First the references whose block is named after the file, then any.
  for (bool const byName : {true, false}) {
    for (int i = 1; i < graph.numNodes(); ++i) {
      KrDbXrefGraphNode const* const node = graph.xrefNode(i);
      if (!IsReferenceNode(node)) continue;
      if (byName && !SameFile(node->name(), baseName)) continue;
      if (ResolvesTo(database, *node, path)) return node->btrId();
    }
  }
  return {};
}

const KrDbDatabase* FindXrefDatabase(const Util::AbsoluteFilePath& path, const KrDbXrefGraph& graph) {
  if (graph.numNodes() < 2) return nullptr;
  std::wstring const wanted = path.str();
  // Depth first from the root, each node looked at on its first visit
  // only: a node met again was searched whole the first time (a match
  // would have ended the search), so the first match is the one a walk of
  // every route would give, in time linear in the graph.
  std::unordered_set<const KrDbXrefGraphNode*> seen;
  std::vector<std::pair<const KrDbXrefGraphNode*, int>> pending{{graph.xrefNode(0), 0}};
  while (!pending.empty()) {
    const KrDbXrefGraphNode* const node = pending.back().first;
    int const next = pending.back().second++;
    if (next >= node->numOut()) {
      pending.pop_back();
      continue;
    }
    const KrDbXrefGraphNode* const child = node->out(next);
    if (child == nullptr || !seen.insert(child).second) continue;
    if (LoadedFrom(*child, wanted)) return child->database();
    pending.emplace_back(child, 0);
  }
  return nullptr;
}

const KrDbDatabase* FindXrefDatabase(const KrDbDatabase* hostDatabase, const Util::AbsoluteFilePath& path) {
  if (hostDatabase == nullptr) return nullptr;
  KrDbXrefGraph graph;
  static_cast<void>(GetHostDwgXrefGraph(*hostDatabase, graph, false));
  return FindXrefDatabase(path, graph);
}

namespace BlockTableRecord {

KrDbObjectId GetObjectId(const KrDbDatabase& database, const Util::AbsoluteFilePath& path) {
  KrDbBlockTable* raw = nullptr;
  Korv::ErrorStatus const opened = database.getSymbolTable(raw, KrDb::kForRead);
  auto const table = ScopedOpen<KrDbBlockTable>::Adopt(opened, raw);
  if (!table) return {};
  krdb::ConstBlockTableIterator const records(*table, true, false);
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (it.errorStatus() != Korv::eOk) continue;
    if (!it->isFromExternalReference() && !it->isFromOverlayReference()) continue;
    if (path == GetXrefPath(database, &*it, nullptr, false)) return it->objectId();
  }
  return {};
}

std::wstring GetXrefBtrName(const KrDbDatabase& database, const std::wstring& path) {
  KrDbXrefGraph graph;
  static_cast<void>(GetXrefGraph(database, graph, true));
  for (int i = 0; i < graph.numNodes(); ++i) {
    KrDbXrefGraphNode const* const node = graph.xrefNode(i);
    if (IsReferenceNode(node) && ResolvesTo(database, *node, path)) return node->name();
  }
  return {};
}

}  // namespace BlockTableRecord
}  // namespace ZdxUtil
