#pragma once

// The graphics objects the module is handed (a drawing's preview bitmap and
// its palette) and gives back with DeleteObject. A handle points at an object
// of this layer, registered while it lives: DeleteObject of a handle already
// deleted, or of anything else, answers FALSE and touches nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/export.h"
#include "host/platform/win_types.h"

namespace Korv::Platform {

// Pixels in rows from the top, each 0xAARRGGBB.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Colours, each 0x00RRGGBB.
struct Palette {
  std::vector<std::uint32_t> colors;
};

// A new object owned by the caller until DeleteObject.
KORV_HOST_API HBITMAP CreateBitmapObject(Bitmap bitmap);
KORV_HOST_API HPALETTE CreatePaletteObject(Palette palette);

// What a live handle holds; null for a handle that is not live (or null).
KORV_HOST_API const Bitmap* BitmapOf(HBITMAP bitmap) noexcept;
KORV_HOST_API const Palette* PaletteOf(HPALETTE palette) noexcept;

// The number of live bitmaps and palettes (for tests that check that the
// module gives back what it is handed).
KORV_HOST_API std::size_t LiveGdiObjectCount() noexcept;

}  // namespace Korv::Platform

extern "C" {
// Frees a bitmap or palette. FALSE for a null, deleted or unknown handle.
KORV_HOST_API BOOL DeleteObject(void* object);
}
