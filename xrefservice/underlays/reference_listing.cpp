/*
 * Builds the list of a drawing's underlay and point cloud definitions, opening them for read. The
 * underlay records come from UnderlayDictionary::getDefinitions and are filled in place; the point
 * cloud records are appended afterwards from two dictionaries, one per generation. Both loops work
 * out a status from the open definition and hand it to Describe with the names. A ScopedOpen holds
 * each definition open for its own turn of the loop.
 */
#include "xrefservice/underlays/reference_listing.h"

#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/pointclouds/point_cloud_def.h"
#include "host/underlays/path_access_list.h"
#include "host/underlays/underlay_definition.h"
#include "xrefservice/pointclouds/point_cloud_handlers.h"
#include "xrefservice/references/scoped_open.h"
#include "xrefservice/underlays/underlay_handlers.h"

namespace ZdxUtil {
namespace {

using Coffra::FileDataStatus;
using Detail::ScopedOpen;

// The order of the tests decides where several states hold: an unreadable DGN is Unresolved even
// if no entity shows it, and a loaded definition without entities is Unreferenced, not Loaded.
// getEntityCount gives 0 when its query fails, so that case lists as Unreferenced too.
FileDataStatus::Value UnderlayStatus(KrDbUnderlayDefinition const& definition, Attachment::FileType::Enum type,
                                     bool dgnSupported) {
  if (type == Attachment::FileType::DgnUnderlay && !dgnSupported) return FileDataStatus::Unresolved;
  bool const shown = UnderlayRef::getEntityCount(&definition) > 0;
  bool const loaded = definition.isLoaded();
  if (!shown) return FileDataStatus::Unreferenced;
  if (loaded) return FileDataStatus::Loaded;
  KrString active;
  definition.getActiveFileName(active);
  // Without an active name there is no path to ask the access list about.
  if (active.isEmpty()) return FileDataStatus::NotFound;
  return KrPathAccessList::getCache()->isAccessible(active.kwszPtr()) ? FileDataStatus::Unloaded
                                                                      : FileDataStatus::UnloadedNotFound;
}

// Point clouds go by the active name alone and are not checked against the access list, so
// UnloadedNotFound cannot come from here.
FileDataStatus::Value PointCloudStatus(Korv::PointClouds::DefinitionBase const& definition) {
  if (definition.entityCount() == 0) return FileDataStatus::Unreferenced;
  if (definition.isLoaded()) return FileDataStatus::Loaded;
  const wchar_t* const active = definition.activeFileName();
  return active != nullptr && *active != L'\0' ? FileDataStatus::Unloaded : FileDataStatus::NotFound;
}

void Describe(Attachment::FileData& record, std::wstring const& fileName, std::wstring const& savedName,
              std::wstring const& displayName, FileDataStatus::Value status) {
  // UnderlayDef::FileName can succeed with an empty active name, and then the saved name stands
  // in.
  record.SetFullFileName(fileName.empty() ? savedName : fileName);
  record.SetDisplayName(displayName);
  record.SetFileDataStatus(status);
}

}  // namespace

std::vector<Attachment::FileData> ListUnderlaysAndPointClouds(const KrDbDatabase& database) {
  std::vector<Attachment::FileData> records;
  UnderlayDictionary::getDefinitions(&database, records);
  bool dgnSupported = true;
  // The module is asked about at the first DGN record, at most once per call, and before that
  // record's status is worked out.
  bool dgnAsked = false;
  for (Attachment::FileData& record : records) {
    ScopedOpen<KrDbUnderlayDefinition> const definition(record.KrdbObjectId(), KrDb::kForRead);
    if (!definition) {
      // The record keeps the id and type it got from getDefinitions, but gets no names.
      record.SetFileDataStatus(FileDataStatus::Unreferenced);
      continue;
    }
    if (record.FileType() == Attachment::FileType::DgnUnderlay && !dgnAsked) {
      dgnSupported = KrDbDgnDefinition::isSupported();
      dgnAsked = true;
    }
    KrString saved;
    definition->getSourceFileName(saved);
    Describe(record, UnderlayDef::FileName(definition.get()), saved.str(),
             UnderlayRef::DisplayName(UnderlayRef::KeyOf(record), database.xrefBlockId(), record.KrdbObjectId()),
             UnderlayStatus(*definition, record.FileType(), dgnSupported));
  }

  struct Generation {
    KrDbObjectId dictionary;
    Attachment::FileType::Enum type;
  };
  // The dictionary lookups below are given a non-const pointer; the dictionaries themselves are
  // opened for read.
  KrDbDatabase* const drawing = const_cast<KrDbDatabase*>(&database);
  Generation const generations[] = {
      {KrDbPointCloudDef::pointCloudDictionary(drawing), Attachment::FileType::PointCloud},
      {KrDbPointCloudDefEx::pointCloudExDictionary(drawing), Attachment::FileType::PointCloudEx}};
  for (Generation const& generation : generations) {
    ScopedOpen<KrDbDictionary> const dictionary(generation.dictionary, KrDb::kForRead);
    if (!dictionary) continue;
    for (KrDbDictionary::Entry const& entry : dictionary->entries()) {
      // Appended before the entry is opened, so an entry that fails to open still gets a record,
      // while getDefinitions leaves such underlays out.
      Attachment::FileData& record = records.emplace_back(Attachment::FileIdentifier(entry.id, generation.type));
      ScopedOpen<KrDbObject> const object(entry.id, KrDb::kForRead);
      auto const* const definition = object ? dynamic_cast<Korv::PointClouds::DefinitionBase const*>(object.get()) : nullptr;
      if (definition == nullptr) {
        // Without a definition to ask, the bare dictionary key serves as the name, with no block
        // name before it.
        record.SetDisplayName(entry.key);
        record.SetFileDataStatus(FileDataStatus::Unreferenced);
        continue;
      }
      bool const first = generation.type == Attachment::FileType::PointCloud;
      std::wstring const fileName = first ? PointCloudDef::FileName(KrDbPointCloudDef::cast(definition))
                                          : PointCloudDefEx::FileName(KrDbPointCloudDefEx::cast(definition));
      std::wstring const display = first ? PointCloud::DisplayName(database.xrefBlockId(), entry.id)
                                         : PointCloudEx::DisplayName(database.xrefBlockId(), entry.id);
      Describe(record, fileName, definition->sourceFileName(), display, PointCloudStatus(*definition));
    }
  }
  return records;
}

}  // namespace ZdxUtil
