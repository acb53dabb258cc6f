#pragma once

// How `korv tree` shows dependency trees.
//
// Text, for people: the drawing's path, then one line per reference with
// tree lines, its block name, its path and its status in aligned columns,
// and notes (overlay, why a read failed, a shared drawing listed above, a
// circular reference); a summary line ends each tree.
//
// Text, with `verbose`: under a drawing not found, each place searched.
//
// JSON, for programs: one document {"schema": 1, "drawings": [...]}, every
// key always present. A drawing has its path, a summary (attached drawings,
// circular references, attached drawings by status name) and its references
// nested ("references"), each with name, path, status (the module's status
// name and code), the host's status, the read substatus (null when none),
// overlay, shared, cycle (a repeated drawing, listed with no references),
// searched (the places searched for a drawing not found, else empty), kind
// ("xref"; for the other kinds listed under a drawing, the names of korv
// deps: "image", "pdf", ...), and the summary's otherReferences (by kind).
// docs/korv.md describes it; a change that is not an addition raises the
// schema.

#include <ostream>
#include <vector>

#include "apps/korv/dependency_tree.h"
#include "apps/korv/path_display.h"
#include "apps/korv/terminal.h"

namespace Korv::Cli {

inline constexpr int kTreeJsonSchema = 1;

void WriteTreeText(std::ostream& out, DependencyTree const& tree, PathDisplay const& paths, Painter const& paint,
                   bool verbose);
void WriteTreesJson(std::ostream& out, std::vector<DependencyTree> const& trees, PathDisplay const& paths);

}  // namespace Korv::Cli
