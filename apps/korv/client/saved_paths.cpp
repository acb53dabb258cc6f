/*
 * Finds where a drawing expects an image or model whose record has no full name: the saved path is
 * read from the definition, and a relative one is joined to the folder of the drawing that owns
 * it.
 */
#include "apps/korv/client/saved_paths.h"

#include "host/db/database.h"
#include "host/db/object_id.h"
#include "host/models/pellano_model_def.h"
#include "host/util/path.h"
#include "xrefservice/images/image_description.h"
#include "xrefservice/records/file_data.h"

namespace Korv::Cli {

std::wstring SavedPathShown(KrDbDatabase const& database, std::wstring const& saved) {
  if (saved.empty() || Util::Path::IsPathRooted(saved) || Util::Path::IsPathURL(saved)) return saved;
  if (database.fileName().empty()) return saved;
  // With the drawing at P:\plans\host.dwg, a saved ..\img\a.png is taken against P:\plans.
  return Util::CombineRelative(Util::Path::GetDirectoryName(database.fileName()), saved);
}

std::wstring ModelSavedPath(KrDbObjectId id) {
  KrDbPellanoModelDef* definition = nullptr;
  if (krdbOpenObject(definition, id, KrDb::kForRead) != Korv::eOk) return {};
  // Copied before the close, so the result does not depend on the open definition.
  std::wstring saved = definition->sourceFileName();
  definition->close();
  return saved;
}

std::wstring MissingFilePath(Attachment::FileData const& record) {
  if (!record.FullFileName().empty()) return record.FullFileName();
  KrDbDatabase const* const database = record.KrdbObjectId().database();
  if (database == nullptr) return {};
  switch (record.FileType()) {
    case Attachment::FileType::RasterImage: {
      Attachment::FileData copy = record;
      ZdxUtil::RasterImage::Description const description = ZdxUtil::RasterImage::Describe(copy);
      return description.opened ? SavedPathShown(*database, description.savedPath) : std::wstring();
    }
    case Attachment::FileType::PLModel:
      // A definition that does not open gives "", which SavedPathShown returns unchanged instead
      // of joining it to the folder.
      return SavedPathShown(*database, ModelSavedPath(record.KrdbObjectId()));
    default:
      return {};
  }
}

}  // namespace Korv::Cli
