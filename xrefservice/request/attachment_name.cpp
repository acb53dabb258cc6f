/*
 * Gives attachment records the name shown to the user. The list form runs KorvanId over all
 * records and then names them one by one. Naming depends on the file type: most object types ask
 * their own handler with the record's object id, references use their block name, and the file's
 * base name serves as fallback in both cases. Records are changed in place.
 */
#include "xrefservice/request/attachment_name.h"

#include <functional>

#include "host/app/document.h"
#include "host/datalinks/data_link.h"
#include "host/db/database.h"
#include "host/underlays/underlay_definition.h"
#include "host/util/path.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/images/raster_image.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/pointclouds/point_cloud_handlers.h"
#include "xrefservice/references/block_table_record.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/request/korvan_id.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace Request {

namespace {

using Attachment::FileData;
using Attachment::FileType;
using Handler = std::function<std::wstring(KrDbObjectId const& xrefBlockId, KrDbObjectId const& definitionId)>;

// The handler's name in the drawing that owns the definition, else the
// file's name without extension.
void ByHandler(FileData& record, Handler const& handler) {
  KrDbObjectId const id = record.KrdbObjectId();
  // Without an id the record is left as it is, and even the file name fallback is not tried.
  if (id.isNull()) return;
  if (KrDbDatabase const* const database = id.database()) {
    std::wstring const name = handler(database->xrefBlockId(), id);
    if (!name.empty()) return record.SetDisplayName(name);
  }
  // Reached when the id has no database or the handler gives an empty name. If there is no base
  // name either, the present display name stays.
  if (!record.FullFileName().empty() && !record.FileNameWithoutExtension().empty()) {
    record.SetDisplayName(record.FileNameWithoutExtension());
  }
}

Handler Underlay(KrRxClass const* definitionClass) {
  // The key is worked out once and held by the returned function, which is called after this one
  // has ended.
  return [key = KrDbUnderlayDefinition::dictionaryKey(definitionClass)](KrDbObjectId const& block,
                                                                       KrDbObjectId const& id) {
    return ZdxUtil::UnderlayRef::DisplayName(key, block, id);
  };
}

}  // namespace

void FillDisplayName(FileData& record) {
  // Only a record with both a name and a path counts as done. One with a name but no path goes on,
  // and its name may be replaced below.
  if (!record.DisplayName().empty() && !record.FullFileName().empty()) return;
  if (!record.IsFileTypeSet()) return;
  switch (record.FileType()) {
    case FileType::ActiveDwg:
      // With no path the display name is set to empty, even if the record had one.
      record.SetDisplayName(record.FullFileName().empty()
                                ? std::wstring()
                                : Util::Path::GetFileNameWithoutExtension(record.FullFileName()));
      break;
    case FileType::Xref: {
      std::wstring name;
      if (!record.KrdbObjectId().isNull()) name = ZdxUtil::BlockTableRecord::Name(record.KrdbObjectId(), false);
      // The block name wins over the file's: other.dwg attached as D is shown as D.
      record.SetDisplayName(name.empty() ? record.FileNameWithoutExtension() : name);
      break;
    }
    case FileType::RasterImage:
      ByHandler(record, [](KrDbObjectId const& block, KrDbObjectId const& id) {
        return ZdxUtil::RasterImage::DisplayName(block, id);
      });
      break;
    case FileType::DwfUnderlay:
      ByHandler(record, Underlay(KrDbDwfDefinition::desc()));
      break;
    case FileType::DgnUnderlay:
      ByHandler(record, Underlay(KrDbDgnDefinition::desc()));
      break;
    case FileType::PdfUnderlay:
      ByHandler(record, Underlay(KrDbPdfDefinition::desc()));
      break;
    case FileType::DataLink:
    case FileType::DataExtractionLink: {
      ZdxUtil::Detail::ScopedOpen<KrDbDataLink> const link(record.KrdbObjectId(), KrDb::kForRead);
      // The link fills in the record itself instead of returning a name; if it cannot be opened,
      // the record stays unchanged.
      if (link) ZdxUtil::DataLink::GetFileData(link.get(), record);
      break;
    }
    case FileType::PointCloud:
      ByHandler(record, [](KrDbObjectId const& block, KrDbObjectId const& id) {
        return ZdxUtil::PointCloud::DisplayName(block, id);
      });
      break;
    case FileType::PointCloudEx:
      ByHandler(record, [](KrDbObjectId const& block, KrDbObjectId const& id) {
        return ZdxUtil::PointCloudEx::DisplayName(block, id);
      });
      break;
    case FileType::Other:
      record.SetDisplayName(record.FileNameWithoutExtension());
      break;
    case FileType::PLModel:
      ByHandler(record, [](KrDbObjectId const& block, KrDbObjectId const& id) {
        return ZdxUtil::PLModelDef::DisplayName(block, id);
      });
      break;
    default:
      break;
  }
}

void AttachmentName(KrApDocument const& document, std::vector<FileData>& records) {
  KorvanId(document, records);
  for (FileData& record : records) FillDisplayName(record);
}

void AttachmentName(KrApDocument const& document, FileData& record) {
  // The work is done on a copy in a list of one and copied back, so KorvanId must leave that
  // record in the list for front() to be valid.
  std::vector<FileData> records{record};
  AttachmentName(document, records);
  record = records.front();
}

}  // namespace Request
