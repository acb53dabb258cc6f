#include "apps/korv/client/other_references.h"

#include <utility>

#include "apps/korv/client/saved_paths.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/models/pellano_model_def.h"
#include "host/platform/utf8.h"
#include "host/util/path.h"
#include "xrefservice/datalinks/data_link.h"
#include "xrefservice/images/image_description.h"
#include "xrefservice/images/image_dictionary.h"
#include "xrefservice/images/raster_image_def.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/models/pl_model_dictionary.h"
#include "xrefservice/underlays/reference_listing.h"

namespace Korv::Cli {

namespace {

using Attachment::FileData;

TreeEntry EntryOf(FileData const& record, std::wstring name, int depth) {
  TreeEntry entry;
  entry.depth = depth;
  entry.last = false;
  entry.kind = record.FileType();
  entry.path = record.FullFileName();
  if (name.empty()) name = record.DisplayName();
  if (name.empty()) name = record.FileName();
  entry.name = Util::MakeNarrowString(name);
  if (record.IsFileDataStatusSet()) entry.status = record.FileDataStatus();
  return entry;
}

// The words korv shows for an image's state, as for attached drawings.
Coffra::FileDataStatus::Value ImageStatus(ZdxUtil::RasterImage::Description const& description) {
  if (description.loaded) return Coffra::FileDataStatus::Loaded;
  if (description.loadStatus == Korv::eOk) return Coffra::FileDataStatus::Unloaded;
  if (description.state == L"not found") return Coffra::FileDataStatus::NotFound;
  return Coffra::FileDataStatus::Unresolved;
}

// Whether the drawing's named objects dictionary holds anything: images,
// underlays, point clouds and models are all found under its keys, and a
// drawing without any (most attached drawings) needs none of those looked
// up. True when it cannot be read now (the kinds' look-ups then answer).
bool HasNamedObjects(KrDbDatabase const& database) {
  KrDbDictionary* named = nullptr;
  if (krdbOpenObject(named, database.namedObjectsDictionaryId(), KrDb::kForRead) != Korv::eOk) return true;
  bool const any = named->numEntries() != 0;
  named->close();
  return any;
}

}  // namespace

std::vector<TreeEntry> OtherReferences(KrDbDatabase* database, int depth) {
  std::vector<TreeEntry> entries;
  if (database == nullptr) return entries;

  if (HasNamedObjects(*database)) {
    // Images: the dictionary gives ids; each definition its key, its file
    // (where it was found, else the path the drawing saved) and its state.
    std::vector<FileData> images;
    ZdxUtil::ImageDictionary::getDefinitions(database, images);
    for (FileData& image : images) {
      ZdxUtil::RasterImage::Description const description = ZdxUtil::RasterImage::Describe(image);
      TreeEntry entry = EntryOf(image, ZdxUtil::ImageDictionary::NameAt(image.KrdbObjectId()), depth);
      if (description.opened) {
        // Not found, the module names the file by its saved path.
        entry.path = SavedPathShown(*database, entry.path.empty() ? description.savedPath : *entry.path);
        entry.status = ImageStatus(description);
      }
      entries.push_back(std::move(entry));
    }
    for (FileData const& record : ZdxUtil::ListUnderlaysAndPointClouds(*database)) {
      entries.push_back(EntryOf(record, {}, depth));
    }
    std::vector<FileData> models;
    ZdxUtil::PLModelDictionary::getDefinitions(database, models);
    for (FileData& model : models) {
      if (!ZdxUtil::PLModelDef::GetFileData(model)) continue;
      TreeEntry entry = EntryOf(model, {}, depth);
      if (entry.path.empty()) entry.path = SavedPathShown(*database, ModelSavedPath(model.KrdbObjectId()));
      entries.push_back(std::move(entry));
    }
  }
  for (FileData const& link : ZdxUtil::DataLink::CollectDataLinks(database)) {
    entries.push_back(EntryOf(link, {}, depth));
  }
  if (!entries.empty()) entries.back().last = true;
  return entries;
}

}  // namespace Korv::Cli
