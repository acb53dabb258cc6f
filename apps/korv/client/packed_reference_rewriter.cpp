#include "apps/korv/client/packed_reference_rewriter.h"

#include <stdexcept>
#include <string>

#include "host/app/document.h"
#include "host/db/database.h"
#include "host/images/raster_image_def.h"
#include "host/models/pellano_model_def.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/underlays/underlay_definition.h"
#include "host/util/strings.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/hostutil/auto_sys_var.h"
#include "xrefservice/hostutil/modeless_operation.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/images/raster_image.h"
#include "xrefservice/images/raster_image_def.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/paths/saved_path.h"
#include "xrefservice/pointclouds/point_cloud_handlers.h"
#include "xrefservice/references/xref_reload.h"
#include "xrefservice/references/xref_state.h"
#include "xrefservice/records/file_data.h"
#include "xrefservice/request/auto_enable_request_cache.h"
#include "xrefservice/request/filename_and_type.h"
#include "xrefservice/request/korvan_children.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace Korv::Cli {

namespace {

using Attachment::FileData;
using Attachment::FileType;

// The local command name the host shows as the document's locker.
constexpr wchar_t kLocalName[] = L"PACK";

bool IsRelative(std::wstring const& path) {
  return path.rfind(L".\\", 0) == 0 || path.rfind(L"..\\", 0) == 0;
}

// A definition opened for write, its saved path set by `set`, then, when it
// was loaded, reloaded by `reload` from the packed copy; true when the path
// was taken. A definition that was not loaded stays so: the packed drawing
// shows what the original showed. The reload's answer is not looked at.
template <typename Definition, typename Set, typename Reload>
bool SetOnDefinition(KrApDocument& document, KrDbObjectId const& id, Set set, Reload reload) {
  Coffra::ModelessOperation const operation(document, L"External References", kLocalName, true);
  ZdxUtil::ObjectPointer<Definition> definition(id, KrDb::kForWrite);
  if (!definition.hasObject()) return false;
  bool const loaded = definition->isLoaded();
  if (set(definition) != Korv::eOk) return false;
  if (loaded) reload(definition.object());
  return true;
}

bool StoreSavedPath(KrApDocument& document, FileData const& record, std::wstring const& savedPath,
                    std::wstring const& packedPath) {
  KrDbObjectId const& id = record.KrdbObjectId();
  switch (record.FileType()) {
    case FileType::Xref: {
      // The rewrite reloads the reference; one that was unloaded is
      // unloaded again, found now by its packed file.
      bool const unloaded = ZdxUtil::Xref::IsUnloaded(record);
      if (!KrxUtil::ModifyXrefSavedPath(document, id, savedPath, kLocalName)) return false;
      if (!unloaded) return true;
      FileData packed = record;
      packed.SetFullFileName(packedPath);
      return ZdxUtil::Xref::Unload(*document.database(), packed) == Korv::eOk;
    }
    case FileType::RasterImage: {
      // The drawing files where the image was last found too, and the host
      // looks there when the saved path finds nothing: left as it is, the
      // bundle would keep the packing folder, or the original's place, and
      // could show the original where the packed copy is missing.
      bool const taken = SetOnDefinition<KrDbRasterImageDef>(
          document, id,
          [&](ZdxUtil::RasterImageDef::Pointer& definition) {
            Korv::ErrorStatus const status = ZdxUtil::RasterImageDef::SetSourceFileName(definition, savedPath);
            return status != Korv::eOk ? status : ZdxUtil::RasterImageDef::SetActiveFileName(definition, savedPath);
          },
          [&](KrDbRasterImageDef* definition) {
            ZdxUtil::RasterImage::Reload(definition);
            definition->setActiveFileName(savedPath.c_str());
          });
      return taken;
    }
    case FileType::DwfUnderlay:
    case FileType::DgnUnderlay:
    case FileType::PdfUnderlay:
      return SetOnDefinition<KrDbUnderlayDefinition>(
          document, id,
          [&](ZdxUtil::ObjectPointer<KrDbUnderlayDefinition>& definition) {
            return ZdxUtil::UnderlayDef::SetSourceFileName(definition.object(), savedPath);
          },
          [](KrDbUnderlayDefinition* definition) { ZdxUtil::UnderlayRef::Reload(definition, true); });
    case FileType::PointCloud:
      return SetOnDefinition<KrDbPointCloudDef>(
          document, id,
          [&](ZdxUtil::ObjectPointer<KrDbPointCloudDef>& definition) {
            return definition->setSourceFileName(savedPath.c_str());
          },
          [](KrDbPointCloudDef* definition) { ZdxUtil::PointCloudDef::Reload(definition); });
    case FileType::PointCloudEx:
      return SetOnDefinition<KrDbPointCloudDefEx>(
          document, id,
          [&](ZdxUtil::ObjectPointer<KrDbPointCloudDefEx>& definition) {
            return definition->setSourceFileName(savedPath.c_str());
          },
          [](KrDbPointCloudDefEx* definition) { ZdxUtil::PointCloudDefEx::Reload(definition); });
    case FileType::PLModel:
      return SetOnDefinition<KrDbPellanoModelDef>(
          document, id,
          [&](ZdxUtil::ObjectPointer<KrDbPellanoModelDef>& definition) {
            return definition->setSourceFileName(savedPath.c_str());
          },
          [](KrDbPellanoModelDef* definition) { ZdxUtil::PLModelDef::Reload(definition); });
    case FileType::DataLink:
    case FileType::DataExtractionLink: {
      Coffra::ModelessOperation const operation(document, L"External References", kLocalName, true);
      return ZdxUtil::DataLink::SetFilePath(id, savedPath, packedPath) == Korv::eOk;
    }
    default:
      return false;
  }
}

}  // namespace

std::vector<RewrittenReference> RewritePackedReferences(KrApDocument& document, PackedPlace const& placeOf) {
  std::vector<FileData> children;
  {
    // Asked once, as the add-in asks; the cache goes before anything
    // changes, so that no answer outlives the drawing it was given for.
    exkr_service::AutoEnableRequestCache const cache(document);
    children = Request::KorvanChildren(document);
    Request::FilenameAndType(document, children);
  }
  // Relative paths are what a bundle needs, whatever the user's setting.
  KrxUtil::AutoSysVar const relativePaths(L"REFPATHTYPE", static_cast<short>(1));

  std::vector<RewrittenReference> rewritten;
  for (FileData const& record : children) {
    if (record.FullFileName().empty()) continue;
    std::optional<std::wstring> const place = placeOf(record.FullFileName());
    if (!place) continue;
    RewrittenReference reference;
    reference.type = record.FileType();
    reference.name = record.FullFileName().empty() ? record.DisplayName() : record.FileName();
    reference.packedPath = *place;
    reference.savedPath =
        KrxUtil::getNewRelativeSavedPath(record.KrdbObjectId(), KrString(*place), KrString(*place)).str();
    // The host answers the full path back when it cannot relate the two;
    // a full path would tie the bundle to where it was made.
    reference.done = IsRelative(reference.savedPath) &&
                     StoreSavedPath(document, record, reference.savedPath, reference.packedPath);
    rewritten.push_back(std::move(reference));
  }

  KrDbDatabase* const database = document.database();
  if (database != nullptr && database->save() != Korv::eOk) {
    throw std::runtime_error(Util::MakeNarrowString(database->lastFileError()));
  }
  return rewritten;
}

}  // namespace Korv::Cli
