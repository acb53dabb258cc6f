/*
 * Takes one bitmap and one palette through creation, lookup, a lookup as the wrong kind and
 * deletion, with a repeated and a null delete.
 */
#include "host/platform/gdi.h"

#include <gtest/gtest.h>

namespace Korv::Platform {
namespace {

TEST(Gdi, ObjectsLiveUntilDeletedOnce) {
  // The table is shared by the whole process, so the counts are compared with this starting value
  // and not with zero.
  const std::size_t before = LiveGdiObjectCount();
  const HBITMAP bitmap = CreateBitmapObject({2, 1, {0xFF000000u, 0xFFFFFFFFu}});
  const HPALETTE palette = CreatePaletteObject({{0x00FF0000u}});
  ASSERT_NE(BitmapOf(bitmap), nullptr);
  EXPECT_EQ(BitmapOf(bitmap)->pixels.size(), 2u);
  EXPECT_EQ(PaletteOf(palette)->colors.front(), 0x00FF0000u);
  EXPECT_EQ(PaletteOf(reinterpret_cast<HPALETTE>(bitmap)), nullptr) << "a bitmap is no palette";
  EXPECT_EQ(LiveGdiObjectCount(), before + 2);

  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap)) << "already deleted";
  EXPECT_EQ(BitmapOf(bitmap), nullptr);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_EQ(LiveGdiObjectCount(), before);
}

}  // namespace
}  // namespace Korv::Platform
