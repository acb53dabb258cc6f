#pragma once

// The imaging utilities that modules call about raster images: opening a
// definition by id and converting between image units.

#include "host/db/object_id.h"
#include "host/db/open_mode.h"
#include "host/export.h"
#include "host/images/raster_image_def.h"
#include "host/rx/error_status.h"

namespace ISMUtils {

// Opens the raster image definition of `id`; null when it cannot be opened
// or is no definition. The caller closes it.
KORV_HOST_API KrDbRasterImageDef* openRasterDef(KrDbObjectId id, KrDb::OpenMode mode);
// The factor that turns a length in `from` units into `to` units; 1 when
// either is kNone or out of range.
KORV_HOST_API double convertUnits(KrDbRasterImageDef::Units from, KrDbRasterImageDef::Units to);

}  // namespace ISMUtils
