#include "apps/korv/client/other_references.h"

#include <utility>

#include "xrefservice/datalinks/data_link.h"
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
  entry.name = std::move(name);
  if (record.IsFileDataStatusSet()) entry.status = record.FileDataStatus();
  return entry;
}

}  // namespace

std::vector<TreeEntry> OtherReferences(KrDbDatabase* database, int depth) {
  std::vector<TreeEntry> entries;
  if (database == nullptr) return entries;

  // Images: the dictionary gives ids; each definition its key and file.
  std::vector<FileData> images;
  ZdxUtil::ImageDictionary::getDefinitions(database, images);
  for (FileData& image : images) {
    {
      ZdxUtil::RasterImageDef::Pointer const definition(image.KrdbObjectId(), KrDb::kForRead);
      if (definition.hasObject()) image.SetFullFileName(ZdxUtil::RasterImageDef::ActiveFileName(definition));
    }
    entries.push_back(EntryOf(image, ZdxUtil::ImageDictionary::NameAt(image.KrdbObjectId()), depth));
  }
  for (FileData const& record : ZdxUtil::ListUnderlaysAndPointClouds(*database)) {
    entries.push_back(EntryOf(record, {}, depth));
  }
  std::vector<FileData> models;
  ZdxUtil::PLModelDictionary::getDefinitions(database, models);
  for (FileData& model : models) {
    if (ZdxUtil::PLModelDef::GetFileData(model)) entries.push_back(EntryOf(model, {}, depth));
  }
  for (FileData const& link : ZdxUtil::DataLink::CollectDataLinks(database)) {
    entries.push_back(EntryOf(link, {}, depth));
  }
  if (!entries.empty()) entries.back().last = true;
  return entries;
}

}  // namespace Korv::Cli
