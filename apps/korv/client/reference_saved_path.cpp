#include "apps/korv/client/reference_saved_path.h"

#include "host/images/raster_image_def.h"
#include "host/models/pellano_model_def.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/underlays/underlay_definition.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/images/raster_image.h"
#include "xrefservice/images/raster_image_def.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/pointclouds/point_cloud_handlers.h"
#include "xrefservice/records/file_type.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace Korv::Cli {

namespace {

using Attachment::FileType;

// A definition opened for write, its saved path set by `set`, then, when it
// was loaded, reloaded by `reload`, which answers whether that succeeded.
template <typename Definition, typename Set, typename Reload>
SavedPathStored SetOnDefinition(KrDbObjectId const& id, Set set, Reload reload) {
  ZdxUtil::ObjectPointer<Definition> definition(id, KrDb::kForWrite);
  if (!definition.hasObject()) return {};
  bool const loaded = definition->isLoaded();
  if (set(definition) != Korv::eOk) return {};
  return {true, loaded && !reload(definition.object())};
}

// The kinds whose definition takes the path as it is and whose handler
// reloads it with no more said.
template <typename Definition, Korv::ErrorStatus (*Reload)(Definition*)>
SavedPathStored SetSourceFileName(KrDbObjectId const& id, std::wstring const& savedPath) {
  return SetOnDefinition<Definition>(
      id,
      [&](ZdxUtil::ObjectPointer<Definition>& definition) { return definition->setSourceFileName(savedPath.c_str()); },
      [](Definition* definition) { return Reload(definition) == Korv::eOk && definition->isLoaded(); });
}

}  // namespace

bool SetsSavedPathHere(int type) {
  switch (type) {
    case FileType::RasterImage:
    case FileType::DwfUnderlay:
    case FileType::DgnUnderlay:
    case FileType::PdfUnderlay:
    case FileType::PointCloud:
    case FileType::PointCloudEx:
    case FileType::PLModel:
    case FileType::DataLink:
    case FileType::DataExtractionLink:
      return true;
    default:
      return false;
  }
}

SavedPathStored SetSavedPathAndReload(Attachment::FileData const& record, std::wstring const& savedPath,
                                      std::wstring const& fullPath) {
  KrDbObjectId const& id = record.KrdbObjectId();
  switch (record.FileType()) {
    case FileType::RasterImage:
      // The drawing stores where the image was last found too, and the host
      // looks there when the saved path finds nothing: left as it was, the
      // image could go on showing the file at its old place.
      return SetOnDefinition<KrDbRasterImageDef>(
          id,
          [&](ZdxUtil::RasterImageDef::Pointer& definition) {
            Korv::ErrorStatus const status = ZdxUtil::RasterImageDef::SetSourceFileName(definition, savedPath);
            return status != Korv::eOk ? status : ZdxUtil::RasterImageDef::SetActiveFileName(definition, savedPath);
          },
          [&](KrDbRasterImageDef* definition) {
            bool const reloaded = ZdxUtil::RasterImage::Reload(definition) == Korv::eOk;
            definition->setActiveFileName(savedPath.c_str());
            return reloaded;
          });
    case FileType::DwfUnderlay:
    case FileType::DgnUnderlay:
    case FileType::PdfUnderlay:
      return SetOnDefinition<KrDbUnderlayDefinition>(
          id,
          [&](ZdxUtil::ObjectPointer<KrDbUnderlayDefinition>& definition) {
            return ZdxUtil::UnderlayDef::SetSourceFileName(definition.object(), savedPath);
          },
          [](KrDbUnderlayDefinition* definition) {
            return ZdxUtil::UnderlayRef::Reload(definition, true) == Korv::eOk;
          });
    case FileType::PointCloud:
      return SetSourceFileName<KrDbPointCloudDef, &ZdxUtil::PointCloudDef::Reload>(id, savedPath);
    case FileType::PointCloudEx:
      return SetSourceFileName<KrDbPointCloudDefEx, &ZdxUtil::PointCloudDefEx::Reload>(id, savedPath);
    case FileType::PLModel:
      return SetSourceFileName<KrDbPellanoModelDef, &ZdxUtil::PLModelDef::Reload>(id, savedPath);
    case FileType::DataLink:
    case FileType::DataExtractionLink:
      return {ZdxUtil::DataLink::SetFilePath(id, savedPath, fullPath) == Korv::eOk, false};
    default:
      return {};
  }
}

}  // namespace Korv::Cli
