#pragma once

// The reference graphs the module walks. When the host's mechanical
// vertical is present (its add-in's service is registered) the graph comes
// from the vertical, which knows of references the host alone does not;
// otherwise from the host (host/xref/xref_graph.h). The graph is emptied
// and filled; the status is the builder's. Main thread only.

#include "host/rx/error_status.h"
#include "xrefservice/export.h"

class KrDbDatabase;
class KrDbXrefGraph;

namespace ZdxUtil {

// The graph of the current document's drawing. With the host's builder the
// document of `database` is locked while the graph is built (the current
// document when `database` shows in none). `includeGhosts` adds the
// references whose blocks are erased.
KRX_API Korv::ErrorStatus GetXrefGraph(const KrDbDatabase& database, KrDbXrefGraph& graph, bool includeGhosts);

// The graph of `database`'s drawing; with the host's builder and
// `includeGhosts` set, its cycles are broken too (krdb::GetHostDwgXrefGraph).
KRX_API Korv::ErrorStatus GetHostDwgXrefGraph(const KrDbDatabase& database, KrDbXrefGraph& graph,
                                              bool includeGhosts);

}  // namespace ZdxUtil

namespace krdb {

// The host's graph of `database`'s drawing, file times checked; with
// `includeGhosts` set its cycles are then broken (each edge that closes a
// cycle is taken away from both its ends: krdbXrefBreakCycles with
// detachIncoming), and that step's status is the result.
KRX_API Korv::ErrorStatus GetHostDwgXrefGraph(const KrDbDatabase& database, KrDbXrefGraph& graph,
                                              bool includeGhosts);

}  // namespace krdb
