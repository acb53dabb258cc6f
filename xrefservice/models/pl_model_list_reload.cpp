// The list reload of model definitions, on which the reload request rests.

#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/models/model_status.h"
#include "host/models/pellano_model_def.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/models/pl_model_def.h"
#include "xrefservice/records/file_data.h"

namespace ZdxUtil::PLModelDef {
namespace {

// Status 3: the definition lies in an attached drawing that is not loaded.
constexpr Korv::ErrorStatus kInUnresolvedXref = static_cast<Korv::ErrorStatus>(3);

// True when the definition lies in an attached drawing whose block says it
// is not resolved.
bool InUnresolvedXref(KrDbDatabase const* database) {
  if (database == nullptr) return false;
  KrDbBlockTableRecord* block = nullptr;
  if (krdbOpenObject(block, database->xrefBlockId(), KrDb::kForRead) != Korv::eOk) return false;
  bool const unresolved = block->xrefStatus() != KrDb::kResolved;
  block->close();
  return unresolved;
}

// Unloads a loaded definition, then loads it; an unload that fails skips
// the load. The definition is open for write.
Korv::ErrorStatus UnloadThenLoad(KrDbPellanoModelDef& definition) {
  if (definition.isLoaded()) {
    if (Korv::ErrorStatus const status = definition.unload(); status != Korv::eOk) return status;
  }
  try {
    return definition.load();
  } catch (...) {
    return Korv::Models::eModelFileUnreadable;
  }
}

}  // namespace

Korv::ErrorStatus Reload(std::vector<Attachment::FileData>& records, std::vector<Korv::ErrorStatus>& statuses) {
  statuses.clear();
  Korv::ErrorStatus overall = Korv::eOk;
  for (Attachment::FileData& record : records) {
    KrDbObjectId const id = record.KrdbObjectId();
    if (IsZombie(id)) {
      // Reached, but nothing can be loaded: a cleared record and eOk.
      record.clear();
      statuses.push_back(Korv::eOk);
      continue;
    }
    ObjectPointer<KrDbPellanoModelDef> const definition(id, KrDb::kForRead);
    Korv::ErrorStatus status = definition.isViaTransaction() ? Korv::eOk : definition.openStatus();
    if (!definition.hasObject()) {
      record.clear();
    } else if (InUnresolvedXref(definition->database())) {
      record.clear();
      statuses.push_back(kInUnresolvedXref);
      continue;
    } else {
      status = definition->upgradeOpen();
      if (status == Korv::eOk) {
        status = UnloadThenLoad(*definition.object());
        definition->downgradeOpen();
        // Whatever the load gave: what shows the model is drawn again.
        ApplyToModelReferences(id, &MarkModified);
      }
      KrDbDatabase const* const database = definition->database();
      record.SetDisplayName(DisplayName(database != nullptr ? database->xrefBlockId() : KrDbObjectId(), id));
      if (std::wstring const name = FileName(definition.object()); !name.empty()) record.SetFullFileName(name);
    }
    statuses.push_back(status);
    if (status != Korv::eOk && overall == Korv::eOk) overall = status;
  }
  return overall;
}

}  // namespace ZdxUtil::PLModelDef
