#include "host/db/xref_graph_node.h"

#include <utility>

KrDbXrefGraphNode::KrDbXrefGraphNode(std::wstring name, KrDbObjectId blockTableRecordId, KrDb::XrefStatus status,
                                     KrDbDatabase* database)
    : name_(std::move(name)), btrId_(blockTableRecordId), status_(status), database_(database) {}

KrDbXrefGraphNode::~KrDbXrefGraphNode() = default;
