#pragma once

// One image record described for a listing (what `korv tree` shows under a
// drawing): its display name and file name filled in, and its state.

#include <string>

#include "host/db/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/records/file_data.h"

namespace ZdxUtil::RasterImage {

struct Description {
  // False when the record's definition does not open (the rest is empty).
  bool opened = false;
  bool loaded = false;
  // Why it is not loaded (host/images/image_status.h); eOk when it is, or
  // when the user unloaded it.
  Korv::ErrorStatus loadStatus = Korv::eOk;
  // The path as the drawing saved it.
  std::wstring savedPath;
  // "PNG", "TIFF", ...; empty until the file was loaded once.
  std::wstring imageType;
  // "loaded", "unloaded", "not found", "not an image", ...
  std::wstring state;
};

// Opens the record's definition for read (through the document's
// transaction when it is open elsewhere), sets the record's display name
// and full file name as the list reload does, and describes it.
KRX_API Description Describe(Attachment::FileData& record);

}  // namespace ZdxUtil::RasterImage
