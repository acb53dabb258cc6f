/*
 * Stores each edge twice, in the outgoing list of its source node and the incoming list of its
 * target, so adding or removing one normally changes both nodes. Each list holds its one pointer
 * in place until it needs room for a second, then moves to a heap array that it owns.
 */
#include "host/db/xref_graph_node.h"

#include <algorithm>
#include <utility>

KrDbXrefGraphNode::KrDbXrefGraphNode(std::wstring name, KrDbObjectId blockTableRecordId, KrDb::XrefStatus status,
                                     KrDbDatabase* database)
    : name_(std::move(name)), btrId_(blockTableRecordId), database_(database), status_(status) {}

KrDbXrefGraphNode::~KrDbXrefGraphNode() = default;

static_assert(sizeof(KrDbXrefGraphNode) <= 104);

void KrDbXrefGraphNode::Edges::reserve(std::size_t count) {
  // Past this check count is at least 2, so a heap array never has capacity 1, the value that
  // tells data() and the destructor that the pointer is held in place.
  if (count <= capacity_) return;
  auto* const grown = new KrDbXrefGraphNode*[count];
  std::copy(data(), data() + size_, grown);
  if (capacity_ > 1) delete[] many_;
  many_ = grown;
  capacity_ = static_cast<std::uint32_t>(count);
}

void KrDbXrefGraphNode::Edges::push_back(KrDbXrefGraphNode* node) {
  if (size_ == capacity_) reserve(std::size_t{capacity_} * 2);
  data()[size_++] = node;
}

bool KrDbXrefGraphNode::Edges::erase(KrDbXrefGraphNode const* node) noexcept {
  KrDbXrefGraphNode** const begin = data();
  KrDbXrefGraphNode** const end = begin + size_;
  KrDbXrefGraphNode** const found = std::find(begin, end, node);
  if (found == end) return false;
  std::copy(found + 1, end, found);
  --size_;
  return true;
}

bool KrDbXrefGraphNode::addEdgeTo(KrDbXrefGraphNode* to) {
  auto const out = out_.view();
  if (to == nullptr || std::find(out.begin(), out.end(), to) != out.end()) return false;
  out_.push_back(to);
  to->in_.push_back(this);
  return true;
}

void KrDbXrefGraphNode::addEdgeToNew(KrDbXrefGraphNode* to) {
  out_.push_back(to);
  to->in_.push_back(this);
}

bool KrDbXrefGraphNode::removeEdgeTo(KrDbXrefGraphNode* to, bool bothEnds) {
  if (to == nullptr || !out_.erase(to)) return false;
  if (bothEnds) to->in_.erase(this);
  return true;
}
