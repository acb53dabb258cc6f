#pragma once

// The document's reference graph as the children requests use it: built
// once and kept in the document's request cache until the cache is next
// cleared (when the first enabler of the document starts or the last one
// ends), whether the cache is enabled or not, or until the host changes its references: a reference
// subcommand (attach, detach, reload, unload, path, bind), or the end of any
// command (undo, paste and the like may load or drop attached drawings),
// lets every document's kept graph go, since the drawings it names may be
// gone. Built under the document's lock with its modification state kept;
// by the mechanical vertical when it is present (its cycles are then kept),
// else by the host with its cycles broken; trees below unresolved drawings
// are marked. Main thread only.

#include <boost/shared_ptr.hpp>

#include "xrefservice/export.h"

class KrApDocument;
class KrDbDatabase;
class KrDbXrefGraph;

namespace Request {

// Fills `graph` with the graph of `database`'s drawing as above, without
// keeping it (the status request builds its own each time).
KRX_API void BuildXrefGraph(KrDbDatabase const& database, KrApDocument const& document, KrDbXrefGraph& graph);

// The graph of `database`'s drawing kept for `document` (the document that
// shows the database).
KRX_API boost::shared_ptr<KrDbXrefGraph> CachedXrefGraph(KrDbDatabase const& database, KrApDocument const& document);

}  // namespace Request
