#pragma once

// Statuses of model-review models (.PLD / .PLC files) beside the host's
// common ones (host/db/error_status.h). A definition that cannot be loaded
// keeps the status of its last load (KrDbPellanoModelDef::loadStatus()).

#include "host/rx/error_status.h"

namespace Korv::Models {

// The file is not there (none of the places searched holds it).
inline constexpr ErrorStatus eModelFileNotFound = static_cast<ErrorStatus>(3460);
// The file is there but cannot be read.
inline constexpr ErrorStatus eModelFileUnreadable = static_cast<ErrorStatus>(3461);
// The file is no model-review file, or not of the kind its extension names.
inline constexpr ErrorStatus eModelFileNotAModel = static_cast<ErrorStatus>(3462);
// The file names a format version this host does not read.
inline constexpr ErrorStatus eModelFileVersion = static_cast<ErrorStatus>(3463);
// The header is a model-review header, but malformed (sizes that do not
// fit the file, bounds that are not finite or inside out).
inline constexpr ErrorStatus eModelFileInvalid = static_cast<ErrorStatus>(3464);
// The classes of model-review models are not registered: their module,
// KrBIMUnderlayZdx.zdx, is not loaded and could not be.
inline constexpr ErrorStatus eModelModuleMissing = static_cast<ErrorStatus>(3465);

}  // namespace Korv::Models
