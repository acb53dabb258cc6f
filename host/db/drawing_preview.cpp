/*
 * Reads the drawing file into a local contents record and, when that succeeds and holds a preview,
 * hands the preview on to become a platform bitmap.
 */
#include "host/db/drawing_preview.h"

#include <string>
#include <utility>

#include "host/db/drawing_file.h"
#include "host/platform/gdi.h"

bool krdbGetPreviewBitmapFromDwg(const wchar_t* fileName, HBITMAP& bitmap, HPALETTE& palette) {
  bitmap = nullptr;
  palette = nullptr;
  if (fileName == nullptr) return false;
  Korv::Db::DrawingContents contents;
  std::wstring error;
  if (Korv::Db::ReadDrawingFile(fileName, contents, error) != Korv::eOk || !contents.preview) return false;
  bitmap = Korv::Platform::CreateBitmapObject(std::move(*contents.preview));
  return bitmap != nullptr;
}
