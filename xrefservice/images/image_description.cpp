/*
 * Opens one image definition for read and turns its load state into a short text, filling in the
 * record's type and names along the way.
 */
#include "xrefservice/images/image_description.h"

#include "host/db/database.h"
#include "host/images/image_status.h"
#include "host/images/raster_image_def.h"
#include "xrefservice/images/raster_image.h"
#include "xrefservice/images/raster_image_def.h"

namespace ZdxUtil::RasterImage {

Description Describe(Attachment::FileData& record) {
  Description description;
  RasterImageDef::Pointer const definition(record.KrdbObjectId(), KrDb::kForRead);
  // The record is left untouched here, and the defaults tell the caller that nothing was opened.
  if (!definition.hasObject()) return description;
  KrDbRasterImageDef const* const def = definition.object();
  KrDbDatabase const* const owner = def->database();
  record.SetFileType(Attachment::FileType::RasterImage);
  record.SetDisplayName(DisplayName(owner != nullptr ? owner->xrefBlockId() : KrDbObjectId(), def->objectId()));
  // With no file name at all, the record keeps the one it had.
  if (std::wstring const fileName = RasterImageDef::FileName(def); !fileName.empty()) record.SetFullFileName(fileName);
  description.opened = true;
  description.loaded = def->isLoaded();
  description.loadStatus = def->loadStatus();
  description.savedPath = def->sourceFileName();
  description.imageType = def->fileType();
  if (description.loaded) {
    description.state = L"loaded";
  } else if (description.loadStatus == Korv::eOk) {
    // Not loaded but without an error counts as unloaded; a failed load carries its own status and
    // goes to a later branch.
    description.state = L"unloaded";
  } else if (description.loadStatus == Korv::Images::eImageFileNotFound) {
    description.state = L"not found";
  } else {
    description.state = Korv::Images::DescribeImageStatus(description.loadStatus);
  }
  return description;
}

}  // namespace ZdxUtil::RasterImage
