// What a model record says of its definition: names and status.

#include "host/db/database.h"
#include "host/models/pellano_model_def.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/records/file_data.h"

namespace ZdxUtil::PLModelDef {
namespace {

// The order of the tests decides: a definition without entities is Unreferenced even when its file
// is missing too, and a missing file gives NotFound whether or not the definition is loaded.
Coffra::FileDataStatus::Value StatusOf(KrDbPellanoModelDef const& definition) {
  if (definition.entityCount() == 0) return Coffra::FileDataStatus::Unreferenced;
  if (!definition.isFileFound()) return Coffra::FileDataStatus::NotFound;
  return definition.isLoaded() ? Coffra::FileDataStatus::Loaded : Coffra::FileDataStatus::Unloaded;
}

}  // namespace

Coffra::FileDataStatus::Value Status(KrDbObjectId const& id) {
  ObjectPointer<KrDbPellanoModelDef> const definition(id, KrDb::kForRead);
  // An id that does not open and a zombie object both count as Unreferenced, so the caller cannot
  // tell them from a definition that is merely unused.
  if (!definition.hasObject() || KrDbImpObject::isAZombie(definition.object())) {
    return Coffra::FileDataStatus::Unreferenced;
  }
  return StatusOf(*definition.object());
}

bool GetFileData(Attachment::FileData& record) {
  KrDbObjectId const id = record.KrdbObjectId();
  ObjectPointer<KrDbPellanoModelDef> const definition(id, KrDb::kForRead);
  // Nothing has been set yet, so on false the record is as the caller passed it.
  if (!definition.hasObject() || KrDbImpObject::isAZombie(definition.object())) return false;
  record.SetFileType(Attachment::FileType::PLModel);
  // An empty name does not overwrite the file name the record already holds.
  if (std::wstring const name = FileName(definition.object()); !name.empty()) record.SetFullFileName(name);
  KrDbDatabase const* const database = definition->database();
  record.SetDisplayName(DisplayName(database != nullptr ? database->xrefBlockId() : KrDbObjectId(), id));
  record.SetFileDataStatus(StatusOf(*definition.object()));
  return true;
}

}  // namespace ZdxUtil::PLModelDef
