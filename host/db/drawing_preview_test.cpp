/*
 * Checks preview reading on files that the fixture makes by splicing a preview member into a
 * generated drawing's text. One test follows good pixels from file to bitmap, then through a
 * database load and save; the other expects no bitmap from absent or malformed previews and looks
 * up the reason through the database.
 */
#include "host/db/drawing_preview.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/db/database.h"
#include "host/platform/gdi.h"
#include "host/testing/no_open_objects.h"
#include "host/xref/testing/project_builder.h"

namespace {

class DrawingPreview : public Korv::Testing::LedgerTest {
 protected:
  // A drawing with `preview` as its preview member ("" for none).
  std::wstring Drawing(std::string const& name, std::string const& preview) {
    std::string text = project_.Drawing(name).Text();
    // Inserting before the last "}" puts the member in the outermost object, and the leading comma
    // relies on that object already having a member.
    if (!preview.empty()) text.insert(text.rfind('}'), ",\n\"preview\": " + preview + "\n");
    project_.WriteText(name, text);
    return project_.Host(name);
  }
  Korv::Testing::ProjectBuilder project_;
};

TEST_F(DrawingPreview, AStoredPreviewIsReadIntoABitmapAndKeptThroughASave) {
  // The decimal pixels are the hex values below: 4278190335 is 0xFF0000FF and 16711935 is
  // 0x00FF00FF. The first exceeds the signed 32-bit range, so this also covers unsigned reading.
  std::wstring const file = Drawing("plan.dwg", R"({"width": 2, "height": 1, "pixels": [4278190335, 16711935]})");
  std::vector<std::uint32_t> const pixels{0xFF0000FFu, 0x00FF00FFu};
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_TRUE(krdbGetPreviewBitmapFromDwg(file.c_str(), bitmap, palette));
  EXPECT_EQ(palette, nullptr);
  Korv::Platform::Bitmap const* const read = Korv::Platform::BitmapOf(bitmap);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->width, 2);
  EXPECT_EQ(read->height, 1);
  EXPECT_EQ(read->pixels, pixels);
  // The handle has to be freed here because the second read overwrites `bitmap`.
  EXPECT_TRUE(DeleteObject(bitmap));

  // The database keeps it, and writes it back.
  {
    KrDbDatabase database(false);
    ASSERT_EQ(database.readDwgFile(file.c_str()), Korv::eOk);
    std::wstring const copy = project_.Host("copy.dwg");
    ASSERT_EQ(database.saveAs(copy.c_str()), Korv::eOk);
    ASSERT_TRUE(krdbGetPreviewBitmapFromDwg(copy.c_str(), bitmap, palette));
    ASSERT_NE(Korv::Platform::BitmapOf(bitmap), nullptr);
    EXPECT_EQ(Korv::Platform::BitmapOf(bitmap)->pixels, pixels);
    EXPECT_TRUE(DeleteObject(bitmap));
  }
  // Both bitmaps have been deleted and the database is out of scope, so a count above zero means
  // something still holds a bitmap.
  EXPECT_EQ(Korv::Platform::LiveGdiObjectCount(), 0u);
}

TEST_F(DrawingPreview, NoPreviewOrADamagedOneGivesNoBitmapAndADamagedOneRefusesTheFile) {
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  EXPECT_FALSE(krdbGetPreviewBitmapFromDwg(Drawing("plain.dwg", "").c_str(), bitmap, palette));
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_FALSE(krdbGetPreviewBitmapFromDwg(project_.Host("none.dwg").c_str(), bitmap, palette));

  struct Case {
    const char* preview;
    const char* cause;
  };
  // The second row has too few pixels as well as too large a width, so it also fixes that the
  // width is the one reported.
  Case const cases[] = {
      {R"({"width": 2, "height": 2, "pixels": [1, 2, 3]})", "/preview/pixels: expected 4 pixels"},
      {R"({"width": 100000, "height": 100000, "pixels": []})", "/preview/width: expected a whole number from 1"},
      {R"({"width": 1, "height": 1, "pixels": [-1]})", "/preview/pixels/0: expected a colour"},
      {R"({"width": 1, "height": 1, "pixels": [1], "depth": 8})", "/preview/depth: unknown member"},
  };
  for (Case const& c : cases) {
    // Every round rewrites the same file name, so the file must be written before both reads
    // below.
    std::wstring const file = Drawing("damaged.dwg", c.preview);
    EXPECT_FALSE(krdbGetPreviewBitmapFromDwg(file.c_str(), bitmap, palette)) << c.preview;
    // The preview function answers only true or false, so the same file is loaded into a database
    // to get the error text.
    KrDbDatabase database(false);
    EXPECT_NE(database.readDwgFile(file.c_str()), Korv::eOk) << c.preview;
    std::wstring const message = database.lastFileError();
    EXPECT_NE(std::string(message.begin(), message.end()).find(c.cause), std::string::npos)
        << std::string(message.begin(), message.end());
  }
}

}  // namespace
