#pragma once

// Builds the tree of a document's drawing (apps/korv/dependency_tree.h) by
// asking the module for each reference's path and status.

#include "apps/korv/dependency_tree.h"

class KrApDocument;

namespace Korv::Cli {

// The document must be the current one, since relative saved paths resolve
// against its folder (the host's DWGPREFIX). Leaves no host object open.
DependencyTree BuildDependencyTree(KrApDocument& document);

}  // namespace Korv::Cli
