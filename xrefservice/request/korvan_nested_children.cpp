#include "xrefservice/request/korvan_nested_children.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "host/app/document.h"
#include "host/util/exceptions.h"
#include "host/util/order.h"
#include "xrefservice/records/file_identifier.h"
#include "xrefservice/request/child_collectors.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"

namespace Request {

namespace {

using Attachment::FileData;

Attachment::FileIdentifier IdentifierOf(FileData const& record) {
  return Attachment::FileIdentifier(record.KrdbObjectId(), record.GetFileDataInfo().fileType);
}

}  // namespace

void SortUniqueByIdentifier(std::vector<FileData>& records) {
  auto const unnamed = std::stable_partition(records.begin(), records.end(),
                                             [](FileData const& r) { return !r.KrdbObjectId().isNull(); });
  std::vector<FileData> withoutId(std::make_move_iterator(unnamed), std::make_move_iterator(records.end()));
  records.erase(unnamed, records.end());
  std::stable_sort(records.begin(), records.end(),
                   [](FileData const& a, FileData const& b) { return IdentifierOf(a) < IdentifierOf(b); });
  records.erase(std::unique(records.begin(), records.end(),
                            [](FileData const& a, FileData const& b) { return IdentifierOf(a) == IdentifierOf(b); }),
                records.end());
  for (FileData& record : withoutId) {
    bool const seen = std::any_of(records.begin(), records.end(), [&](FileData const& kept) {
      return kept.KrdbObjectId().isNull() && kept.FileType() == record.FileType() &&
             Util::Order(kept.FullFileName(), record.FullFileName(), 0, 1) == 0;
    });
    if (!seen) records.push_back(std::move(record));
  }
}

KorvanNestedChildren_::~KorvanNestedChildren_() = default;

// Depth first in the order found, as the records are listed; the children
// of a drawing are taken from its graph node, and a node once expanded is
// not expanded again: its records are in the results already, and the
// sorting that finishes the request drops the repeats. So the walk is as
// long as the graph is large, whatever the routes through it, and ends on
// cycles.
void KorvanNestedChildren_::Walk(KrDbXrefGraphNode const* top, bool topRoot) {
  if (top == nullptr) return;
  KorvanChildren_ children{GetContext()};
  KrDbXrefGraph const& graph = children.Graph();
  // Every record of the walk is named as the children request names its
  // parent, with the document's path and definitions taken once.
  FilenameAndType_ names{Context(GetContext().Document())};
  std::unordered_set<KrDbXrefGraphNode const*> expanded{top};
  struct Level {
    std::vector<FileData> records;
    std::size_t next = 0;
  };
  std::vector<Level> stack(1);
  Detail::CollectChildren(graph, *top, topRoot, stack.front().records);
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.records.size()) {
      stack.pop_back();
      continue;
    }
    // The results keep the record as collected (the finish names them all);
    // the level's own copy is named to find its node, and not used again.
    FileData& record = level.records[level.next++];
    results_.push_back(record);
    bool root = false;
    KrDbXrefGraphNode const* const node = children.NodeOf(record, root, graph, names);
    if (node == nullptr || !expanded.insert(node).second) continue;
    Level below;
    Detail::CollectChildren(graph, *node, root, below.records);
    if (!below.records.empty()) stack.push_back(std::move(below));
  }
}

void KorvanNestedChildren_::Finish() {
  if (results_.size() > 1) {
    SortUniqueByIdentifier(results_);
    auto const own = std::find_if(results_.begin(), results_.end(), [](FileData const& r) {
      return r.FileType() == Attachment::FileType::ActiveDwg;
    });
    if (own != results_.end()) results_.erase(own);
  }
  FilenameAndType(GetContext().Document(), results_);
}

void KorvanNestedChildren_::Process(std::vector<FileData>& records, int /*option*/) {
  if (records.empty()) return;
  try {
    bool root = false;
    KrDbXrefGraphNode const* const top = KorvanChildren_{GetContext()}.NodeOf(records.front(), root);
    Walk(top, root);
    Finish();
  } catch (Util::Exceptions::ApplicationException const&) {
    // What was gathered so far is the answer.
  }
}

void KorvanNestedChildren_::Process() {
  try {
    bool root = false;
    KrDbXrefGraphNode const* const top = KorvanChildren_{GetContext()}.ContextNode(root);
    Walk(top, root);
    Finish();
  } catch (Util::Exceptions::ApplicationException const&) {
  }
}

std::vector<FileData> KorvanNestedChildren(FileData& parent, KrApDocument const& document) {
  KorvanNestedChildren_ processor{Context(document)};
  std::vector<FileData> records{parent};
  processor.Process(records, 0);
  parent = records.front();
  return processor.Results();
}

std::vector<FileData> KorvanNestedChildren(KrApDocument const& document) {
  KorvanNestedChildren_ processor{Context(document)};
  processor.Process();
  return processor.Results();
}

}  // namespace Request
