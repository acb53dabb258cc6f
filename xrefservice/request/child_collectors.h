#pragma once

// What a drawing depends on, kind by kind, as the children requests collect
// it: records holding the object id, the file type and a status (the graph
// node's for attached drawings, filled by the handler for data links, None
// for the rest). Each collector appends in the order found and appends
// nothing for a drawing that is not loaded; what fails to open is left out.
// Nothing opened here stays open. Main thread only; internal to the module.

#include <vector>

#include "xrefservice/records/file_data.h"

class KrDbDatabase;
class KrDbXrefGraph;
class KrDbXrefGraphNode;

namespace Request::Detail {

using Records = std::vector<Attachment::FileData>;

// The drawings the node attaches (the host's comparison and trace helpers
// left out); with `root`, also every drawing of the graph that nothing
// attaches (a drawing loaded beside the host's), the node itself excepted.
void CollectXrefs(KrDbXrefGraph const& graph, KrDbXrefGraphNode const& node, bool root, Records& records);
void CollectImages(KrDbDatabase const* database, Records& records);
void CollectUnderlays(KrDbDatabase const* database, Records& records);
void CollectDataLinks(KrDbDatabase const* database, Records& records);
void CollectPointClouds(KrDbDatabase const* database, Records& records);
void CollectPointCloudExs(KrDbDatabase const* database, Records& records);
void CollectPLModels(KrDbDatabase const* database, Records& records);

// All of them for the node, in that order, on the node's drawing.
void CollectChildren(KrDbXrefGraph const& graph, KrDbXrefGraphNode const& node, bool root, Records& records);

}  // namespace Request::Detail
