#pragma once

// The image engine: the header readers of PNG, BMP, GIF and TGA
// (stb_image), JPEG (libjpeg) and TIFF (libtiff), in a library of its own
// that the host opens on the first image whose bytes it reads
// (host/util/engine_library.h). Host-internal.

#include <cstddef>
#include <string>

#include "host/util/engine_library.h"
#include "host/images/image_header.h"

namespace Korv::Images {

struct ImageEngine {
  ErrorStatus (*readImageHeader)(ByteSource& source, ImageHeader& header);
};

inline constexpr char kImageEngineFile[] = "libkorvhost_images.so";
inline constexpr char kImageEngineEntry[] = "KorvImageEngine";

// The engine, opened on the first call (host/images/image_reader.cpp reads
// through it), or why it could not be opened.
Util::EngineLoad<ImageEngine> const& LoadedImageEngine();

}  // namespace Korv::Images

// The library's entry (host/images/engine/engine_entry.cpp).
extern "C" KORV_HOST_API Korv::Images::ImageEngine const* KorvImageEngine(std::size_t tableSize);
