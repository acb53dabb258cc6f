#pragma once

// What a drawing refers to besides attached drawings, for `korv tree`:
// raster images, underlays, point clouds, models and data links, each
// through its kind's own handler in the module, as tree entries one level
// below the drawing.

#include <vector>

#include "apps/korv/dependency_tree.h"

class KrDbDatabase;

namespace Korv::Cli {

// In the module's order of kinds: images, underlays and point clouds,
// models, data links. Empty for a null database. Leaves nothing open.
std::vector<TreeEntry> OtherReferences(KrDbDatabase* database, int depth);

}  // namespace Korv::Cli
