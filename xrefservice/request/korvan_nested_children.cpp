#include "xrefservice/request/korvan_nested_children.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "host/app/document.h"
#include "host/util/exceptions.h"
#include "host/util/order.h"
#include "xrefservice/request/cached_xref_graph.h"
#include "xrefservice/request/child_collectors.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"

namespace Request {

using Attachment::FileData;

void SortUniqueByIdentifier(std::vector<FileData>& records) {
  // The records are ordered by their places and each is then moved once
  // into the answer (a record's own move copies it; its fields move).
  struct Place {
    KrDbObjectId id;
    std::size_t index;
  };
  std::vector<Place> withId;
  std::vector<std::size_t> withoutId;
  withId.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].KrdbObjectId().isNull()) {
      withoutId.push_back(i);
    } else {
      withId.push_back(Place{records[i].KrdbObjectId(), i});
    }
  }
  // By id, and among equal ids in the order found: the first is kept.
  std::sort(withId.begin(), withId.end(),
            [](Place const& a, Place const& b) { return a.id != b.id ? a.id < b.id : a.index < b.index; });
  withId.erase(std::unique(withId.begin(), withId.end(), [](Place const& a, Place const& b) { return a.id == b.id; }),
               withId.end());
  std::vector<FileData> sorted(withId.size());
  for (std::size_t i = 0; i < withId.size(); ++i) {
    sorted[i].GetFileDataInfo() = std::move(records[withId[i].index].GetFileDataInfo());
  }
  std::size_t const firstWithoutId = sorted.size();
  for (std::size_t const index : withoutId) {
    FileData& record = records[index];
    bool const seen = std::any_of(sorted.begin() + static_cast<std::ptrdiff_t>(firstWithoutId), sorted.end(),
                                  [&](FileData const& kept) {
                                    return kept.FileType() == record.FileType() &&
                                           Util::Order(kept.FullFileName(), record.FullFileName(), 0, 1) == 0;
                                  });
    if (seen) continue;
    sorted.emplace_back();
    sorted.back().GetFileDataInfo() = std::move(record.GetFileDataInfo());
  }
  records = std::move(sorted);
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
  // Held for the whole walk, whatever becomes of the document's kept one.
  boost::shared_ptr<KrDbXrefGraph> const held = CachedXrefGraph(*GetContext().Database(), GetContext().Document());
  KrDbXrefGraph const& graph = *held;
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
    // The record goes to the results as collected; the level's copy is
    // named to find its node. The finish names every result just so, so the
    // named copy takes the collected one's place and saves it that work,
    // wherever naming left the type as collected (the finish's order and its
    // removal of the document's own drawing go by the type).
    FileData& record = level.records[level.next++];
    results_.push_back(record);
    bool root = false;
    KrDbXrefGraphNode const* const node = children.NodeOf(record, root, graph, names);
    if (record.GetFileDataInfo().fileType == results_.back().GetFileDataInfo().fileType) {
      std::swap(results_.back().GetFileDataInfo(), record.GetFileDataInfo());
    }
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
  return processor.TakeResults();
}

std::vector<FileData> KorvanNestedChildren(KrApDocument const& document) {
  KorvanNestedChildren_ processor{Context(document)};
  processor.Process();
  return processor.TakeResults();
}

}  // namespace Request
