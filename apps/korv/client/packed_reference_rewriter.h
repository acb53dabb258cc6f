#pragma once

// korv pack's rewriting of one packed drawing's references, as the add-in
// would repath them: the document's own references by the children
// request (named and typed by the file-name-and-type request), the path to
// store by getNewRelativeSavedPath with relative reference paths asked for,
// and the new path written kind by kind through the module's operations:
// ModifyXrefSavedPath for attached drawings, each kind's definition for
// images, underlays, point clouds and models (then reloaded by the kind's
// handler), the data-link handler's repath for data links; all but the
// first in reference_saved_path.h, which the REPATH command shares.

#include <vector>

#include "apps/korv/packed_references.h"

class KrApDocument;

namespace Korv::Cli {

// The document must be the current one, named, and a packed copy (it is
// saved under its own name when anything changed). A reference whose file
// is not packed is left alone. Throws std::runtime_error naming the drawing
// when the save fails. Leaves no host object open.
std::vector<RewrittenReference> RewritePackedReferences(KrApDocument& document, PackedPlace const& placeOf);

}  // namespace Korv::Cli
