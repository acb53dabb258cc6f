#pragma once

// Statuses of loading a raster image's file, as a definition reports them
// (KrDbRasterImageDef::loadStatus) beside the object statuses of
// host/db/error_status.h.

#include <string>

#include "host/export.h"
#include "host/rx/error_status.h"

namespace Korv::Images {

// The file is not there (or its path names no native file).
inline constexpr ErrorStatus eImageFileNotFound = static_cast<ErrorStatus>(3400);
// The path names something that cannot be read as a file: a folder, or a
// file without read permission.
inline constexpr ErrorStatus eImageFileUnreadable = static_cast<ErrorStatus>(3401);
// The file is no image of a format the host reads (PNG, JPEG, BMP, GIF,
// TGA, TIFF); an empty file included.
inline constexpr ErrorStatus eImageFileNotAnImage = static_cast<ErrorStatus>(3402);
// The file starts as an image of a known format but its header is cut short
// or broken (a TIFF whose directory cannot be read, say).
inline constexpr ErrorStatus eImageFileDamaged = static_cast<ErrorStatus>(3403);
// The definition has no file name to look for.
inline constexpr ErrorStatus eImageNoFileName = static_cast<ErrorStatus>(3404);
// The host's image reader (libkorvhost_images.so) cannot be loaded, so no
// image file is read; DescribeImageStatus says why.
inline constexpr ErrorStatus eImageReaderMissing = static_cast<ErrorStatus>(3405);

// A short text for a load status ("not found", "not an image", ...).
KORV_HOST_API std::wstring DescribeImageStatus(ErrorStatus status);

}  // namespace Korv::Images
