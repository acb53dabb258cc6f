#pragma once

// Why a file attached to a drawing (an underlay's or a point cloud's) did
// not load. The definition answers one of these from load() and keeps a
// message naming the file and the cause (loadError()).

#include "host/rx/error_status.h"

namespace Korv::Underlays {

// No file at the saved path, in the drawing's folder or on the search path.
inline constexpr ErrorStatus eFileNotFound = static_cast<ErrorStatus>(3400);
// The path names a folder, or the file cannot be read.
inline constexpr ErrorStatus eFileUnreadable = static_cast<ErrorStatus>(3401);
// The file is empty, cut short, or not of the definition's format.
inline constexpr ErrorStatus eNotThatFormat = static_cast<ErrorStatus>(3402);
// The file has no sheet, page or model of the definition's item name.
inline constexpr ErrorStatus eItemNotFound = static_cast<ErrorStatus>(3403);
// The host cannot read the format here (DGN without its module).
inline constexpr ErrorStatus eFormatNotSupported = static_cast<ErrorStatus>(3404);
// The file is a PDF protected by a password that was not given.
inline constexpr ErrorStatus ePasswordNeeded = static_cast<ErrorStatus>(3405);

}  // namespace Korv::Underlays
