#pragma once

// How `korv tree` shows dependency trees.
//
// Text, for people: the drawing's path, then one line per reference with
// tree lines, its block name, its path and its status in aligned columns,
// and notes (overlay, why a read failed, a shared drawing listed above, a
// circular reference); a summary line ends each tree.
//
// JSON, for programs: one document {"drawings": [...]} whose drawings hold
// their references nested ("references"), each with name, path, status (the
// module's status name and code), the host's status, the read substatus,
// overlay, and "shared" / "cycle" for a repeated drawing (listed without its
// references).

#include <ostream>
#include <vector>

#include "apps/korv/dependency_tree.h"
#include "apps/korv/path_display.h"
#include "apps/korv/terminal.h"

namespace Korv::Cli {

void WriteTreeText(std::ostream& out, DependencyTree const& tree, PathDisplay const& paths, Painter const& paint);
void WriteTreesJson(std::ostream& out, std::vector<DependencyTree> const& trees, PathDisplay const& paths);

}  // namespace Korv::Cli
