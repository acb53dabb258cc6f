#pragma once

// Whether a reference's block attaches its drawing as an overlay (false for
// a null id or a block that cannot be opened). Leaves nothing open.

#include "host/db/object_id.h"

namespace Korv::Cli {

bool IsOverlay(KrDbObjectId recordId);

}  // namespace Korv::Cli
