#include "host/db/xref_graph_node.h"

#include <algorithm>
#include <utility>

KrDbXrefGraphNode::KrDbXrefGraphNode(std::wstring name, KrDbObjectId blockTableRecordId, KrDb::XrefStatus status,
                                     KrDbDatabase* database)
    : name_(std::move(name)), btrId_(blockTableRecordId), status_(status), database_(database) {}

KrDbXrefGraphNode::~KrDbXrefGraphNode() = default;

bool KrDbXrefGraphNode::addEdgeTo(KrDbXrefGraphNode* to) {
  if (to == nullptr || std::find(out_.begin(), out_.end(), to) != out_.end()) return false;
  out_.push_back(to);
  to->in_.push_back(this);
  return true;
}

void KrDbXrefGraphNode::addEdgeToNew(KrDbXrefGraphNode* to) {
  out_.push_back(to);
  to->in_.push_back(this);
}

bool KrDbXrefGraphNode::removeEdgeTo(KrDbXrefGraphNode* to, bool bothEnds) {
  auto const found = std::find(out_.begin(), out_.end(), to);
  if (to == nullptr || found == out_.end()) return false;
  out_.erase(found);
  if (bothEnds) {
    auto const back = std::find(to->in_.begin(), to->in_.end(), this);
    if (back != to->in_.end()) to->in_.erase(back);
  }
  return true;
}
