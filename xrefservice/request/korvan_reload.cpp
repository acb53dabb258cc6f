/*
 * Runs a reload in one pass: Process completes the caller's records, Sort copies them into one
 * list per kind, and each list goes through its handler and then Apply. A single status vector is
 * handed to the handlers in turn, so each Apply has to run before the next handler is called. The
 * lists are appended to and not cleared, so one object serves one request, as in the free
 * functions.
 */
#include "xrefservice/request/korvan_reload.h"

#include "host/app/document.h"
#include "xrefservice/images/raster_image.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/pointclouds/point_cloud_handlers.h"
#include "xrefservice/references/xref_reload.h"
#include "xrefservice/request/korvan_id.h"
#include "xrefservice/request/kr_reload_exception.h"
#include "xrefservice/request/most_recent.h"
#include "xrefservice/request/request_cache.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace Request {

namespace {

using Attachment::FileData;
using Attachment::FileType;

// What the reload request throws for a record of no known kind.
constexpr Korv::ErrorStatus kUnknownKind = static_cast<Korv::ErrorStatus>(2);

}  // namespace

KorvanReload_::KorvanReload_(IMostRecent const* repository, KrApDocument const& document, ReloadCallback images,
                             ReloadCallback underlays, ReloadCallback pointClouds, ReloadCallback models)
    : Processor(Context(document)),
      repository_(repository),
      imagesCallback_(images),
      underlaysCallback_(underlays),
      pointCloudsCallback_(pointClouds),
      modelsCallback_(models) {}

KorvanReload_::~KorvanReload_() = default;

// Walking from the back reverses the request within each list: images A, B, C arrive as C, B, A.
// The lists hold copies, so what Apply writes does not reach the caller's records.
void KorvanReload_::Sort(std::vector<FileData> const& records) {
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    switch (record->FileType()) {
      case FileType::ActiveDwg:
      case FileType::DataLink:
      case FileType::DataExtractionLink:
      case FileType::Other:
        break;
      case FileType::Xref:
        xrefs_.push_back(*record);
        break;
      case FileType::RasterImage:
        images_.push_back(*record);
        break;
      case FileType::DwfUnderlay:
      case FileType::DgnUnderlay:
      case FileType::PdfUnderlay:
        underlays_.push_back(*record);
        break;
      case FileType::PointCloud:
        pointClouds_.push_back(*record);
        break;
      case FileType::PointCloudEx:
        pointCloudsEx_.push_back(*record);
        break;
      case FileType::PLModel:
        models_.push_back(*record);
        break;
      default:
        // Thrown while sorting, ahead of the first handler, but after KorvanId has written to the
        // caller's records.
        throw Exceptions::KrReloadException(kUnknownKind);
    }
  }
}

void KorvanReload_::Apply(std::vector<FileData>& list, std::vector<Korv::ErrorStatus> const& statuses,
                          ReloadCallback callback) const {
  if (list.empty()) return;
  // Statuses pair with records by index, so marking needs one status per record; with another
  // count the copies are neither marked nor cached.
  if (list.size() == statuses.size()) {
    MostRecent_ const mostRecent(repository_, GetContext().Document());
    for (std::size_t i = 0; i < list.size(); ++i) {
      FileData& record = list[i];
      record.SetInMemory(true);
      // With statuses of eOk and then an error, the first record gets false and the second true.
      record.GetFileDataInfo().modified = statuses[i] != Korv::eOk;
      if (record.GetFileDataInfo().mostRecent) {
        record.ClearMostRecent();
        mostRecent.FillMostRecent(record);
      }
      // Comes after the flags and the most-recent value are set, so the cache is handed the
      // finished copy.
      exkr_service::RequestCache::AddOrUpdateItem(GetContext().Document(), record);
    }
  }
  if (callback != nullptr) callback(list, statuses);
}

void KorvanReload_::Process(std::vector<FileData>& records, int /*option*/) {
  // Has to precede Sort, which picks a list by file type and copies the record as it stands.
  KorvanId(GetContext().Document(), records);
  Sort(records);
  std::vector<Korv::ErrorStatus> statuses;
  // The return value is dropped because Apply works from the status of each record.
  static_cast<void>(ZdxUtil::Xref::ReloadAll(xrefs_, statuses));
  Apply(xrefs_, statuses, nullptr);
  static_cast<void>(ZdxUtil::RasterImage::Reload(images_, statuses));
  Apply(images_, statuses, imagesCallback_);
  static_cast<void>(ZdxUtil::UnderlayRef::Reload(underlays_, statuses));
  Apply(underlays_, statuses, underlaysCallback_);
  static_cast<void>(ZdxUtil::PointCloudDef::Reload(pointClouds_, statuses));
  Apply(pointClouds_, statuses, pointCloudsCallback_);
  static_cast<void>(ZdxUtil::PointCloudDefEx::Reload(pointCloudsEx_, statuses));
  Apply(pointCloudsEx_, statuses, pointCloudsCallback_);
  static_cast<void>(ZdxUtil::PLModelDef::Reload(models_, statuses));
  Apply(models_, statuses, modelsCallback_);
}

void KorvanReload(IMostRecent const* repository, KrApDocument const& document, std::vector<FileData>& records,
                  ReloadCallback images, ReloadCallback underlays, ReloadCallback pointClouds, ReloadCallback models) {
  // The 30 has no effect, since Process ignores its option.
  KorvanReload_(repository, document, images, underlays, pointClouds, models).Process(records, 30);
}

void KorvanReload(IMostRecent const* repository, KrApDocument const& document, FileData& record,
                  ReloadCallback images, ReloadCallback underlays, ReloadCallback pointClouds,
                  ReloadCallback models) {
  std::vector<FileData> records{record};
  KorvanReload(repository, document, records, images, underlays, pointClouds, models);
  // Brings back what KorvanId filled in; the reload's outcome stays on the processor's copies.
  record = records.front();
}

}  // namespace Request
