/*
 * Adds the preview subcommand and carries it out. The constructor ties two path arguments to
 * members, so Run needs a finished parse. Run parses the drawing's bytes for a cause of failure,
 * then gets the preview bitmap from the host by host path, reorders its pixels and hands them to
 * the PNG writer chosen for the image path.
 */
#include "apps/korv/preview_command.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/korv/failure.h"
#include "apps/korv/output_writers.h"
#include "host/db/drawing_file.h"
#include "host/db/drawing_preview.h"
#include "host/platform/gdi.h"
#include "host/platform/path_mapping.h"
#include "host/platform/utf8.h"

namespace Korv::Cli {
namespace {

// Frees the bitmap on every path.
class OwnedBitmap {
 public:
  OwnedBitmap() = default;
  // A copy would delete the same two handles a second time.
  OwnedBitmap(OwnedBitmap const&) = delete;
  OwnedBitmap& operator=(OwnedBitmap const&) = delete;
  ~OwnedBitmap() {
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (palette != nullptr) DeleteObject(palette);
  }
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
};

}  // namespace

PreviewCommand::PreviewCommand(CLI::App& app) {
  preview_ = app.add_subcommand("preview", "Write the preview image a drawing carries as a PNG file");
  preview_->add_option("drawing", drawing_, "Drawing file (native path)")->required()->type_name("DRAWING");
  preview_->add_option("image", image_, "PNG file to write")->required()->type_name("IMAGE");
}

bool PreviewCommand::Parsed() const { return preview_->parsed(); }

int PreviewCommand::Run() const {
  std::error_code error;
  std::filesystem::path const absolute = std::filesystem::absolute(drawing_, error);
  // A path with no host path becomes empty text, so that it fails below with the same message as a
  // file that does not open.
  std::wstring const host = Korv::Platform::ToHostPath(absolute.string()).value_or(L"");
  std::ifstream in(absolute, std::ios::binary);
  if (host.empty() || !in) throw Failure(drawing_ + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  // Read here first for the cause, should the drawing be unreadable.
  Korv::Db::DrawingContents contents;
  std::wstring why;
  if (Korv::Db::ParseDrawing(text.str(), host, contents, why) != Korv::eOk) {
    throw Failure(drawing_ + ": not a readable drawing: " + Util::MakeNarrowString(why));
  }
  OwnedBitmap owned;
  // The host is asked for a bitmap only when the parsed contents hold a preview.
  if (!contents.preview || !krdbGetPreviewBitmapFromDwg(host.c_str(), owned.bitmap, owned.palette)) {
    throw Failure(drawing_ + ": the drawing has no preview image");
  }
  Korv::Platform::Bitmap const& bitmap = *Korv::Platform::BitmapOf(owned.bitmap);
  std::vector<unsigned char> rgba;
  rgba.reserve(bitmap.pixels.size() * 4);
  // Alpha moves from the top byte to the end: 0x80FF4020 becomes the bytes FF 40 20 80.
  for (std::uint32_t const pixel : bitmap.pixels) {
    rgba.push_back(static_cast<unsigned char>(pixel >> 16));
    rgba.push_back(static_cast<unsigned char>(pixel >> 8));
    rgba.push_back(static_cast<unsigned char>(pixel));
    rgba.push_back(static_cast<unsigned char>(pixel >> 24));
  }
  if (!WritersFor(image_).writePng(image_, bitmap.width, bitmap.height, rgba.data())) {
    // This overload reports through the error code, so a failed removal does not replace the
    // failure thrown next.
    std::filesystem::remove(image_, error);
    throw Failure(image_ + ": cannot be written");
  }
  return kExitOk;
}

}  // namespace Korv::Cli
