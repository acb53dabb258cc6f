#pragma once

// From a file's full path back to the attached drawing that names it: its
// block table record, its block name, or its loaded reference database.
// Paths are equal when they name the same file (Util::Order, order 0, case
// mode 1); each reference's path is worked out by GetXrefPath
// (xref_path.h). Nothing opened here stays open after the call. Main thread
// only.

#include <string>

#include "host/db/object_id.h"
#include "xrefservice/export.h"
#include "xrefservice/records/absolute_file_path.h"

class KrDbDatabase;
class KrDbXrefGraph;

namespace ZdxUtil {

// The record id of the reference to `path`, found through the current
// drawing's graph (GetXrefGraph, with ghosts): a reference whose block name
// is the file's base name wins over one to the same file under another
// name; else the first in graph order. The null id when none.
KRX_API KrDbObjectId GetXrefObjectId(const KrDbDatabase& database, const std::wstring& path);

// The loaded reference database in `graph` whose found path (or, when it
// was not read from a file, its record's saved path) is `path`; null when
// none, or when the graph holds only its root. The answer is the first
// match of a depth-first search from the root in edge order; a drawing that
// several drawings attach is searched once, so shared nesting costs no more
// than the graph's size and a cycle ends the search instead of looping.
KRX_API const KrDbDatabase* FindXrefDatabase(const Util::AbsoluteFilePath& path, const KrDbXrefGraph& graph);
// The same in the graph of `hostDatabase`'s drawing (GetHostDwgXrefGraph
// without ghosts; the vertical's when present). Null for a null database.
KRX_API const KrDbDatabase* FindXrefDatabase(const KrDbDatabase* hostDatabase, const Util::AbsoluteFilePath& path);

namespace BlockTableRecord {

// The same question as GetXrefObjectId, answered by walking `database`'s
// own block table in table order: the first reference (attached or
// overlaid) whose path is `path`.
KRX_API KrDbObjectId GetObjectId(const KrDbDatabase& database, const Util::AbsoluteFilePath& path);

// The block name of the first reference in the current drawing's graph
// (index order) whose path is `path`; empty when none.
KRX_API std::wstring GetXrefBtrName(const KrDbDatabase& database, const std::wstring& path);

}  // namespace BlockTableRecord
}  // namespace ZdxUtil
