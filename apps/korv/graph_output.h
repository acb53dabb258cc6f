#pragma once

// `korv graph`: the reference graph as Graphviz's DOT text, and its drawing
// as SVG or PNG by Graphviz's `dot` program.
//
// One node per file (a drawing attached by several parents, or under several
// block names, is one node with several incoming edges), kinds as shapes,
// states as fill colours with a legend; a circular reference is an edge back
// up the graph, drawn bold.

#include <ostream>
#include <string>
#include <vector>

#include "apps/korv/dependency_report.h"
#include "apps/korv/path_display.h"

namespace Korv::Cli {

void WriteGraphDot(std::ostream& out, std::vector<DependencyReport> const& reports, PathDisplay const& paths);

// Runs `dot -T<format>` (no shell: the arguments are passed as they are)
// with `dot` on its input, and gives what it writes. Throws Failure when
// the program is not installed or fails (with what it said).
std::string RenderGraph(std::string const& dot, std::string const& format);

// Writes `bytes` to `path` whole or not at all: a temporary file beside it,
// renamed over it once complete. Throws Failure naming the file and cause.
void WriteFileWhole(std::string const& path, std::string const& bytes);

}  // namespace Korv::Cli
