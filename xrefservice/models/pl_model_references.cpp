// The walk over every block of a drawing for the model references of one
// definition.

#include "host/db/block_table.h"
#include "host/db/block_table_record.h"
#include "host/db/database.h"
#include "host/models/pellano_model.h"
#include "xrefservice/hostutil/object_pointer.h"
#include "xrefservice/models/pl_model_def.h"

namespace ZdxUtil::PLModelDef {

// Changes no property of the reference: asserting write access is what marks it as modified. It
// needs a reference open for write, which ApplyToModelReferences sees to before the call.
void MarkModified(KrDbPellanoModel* reference) { reference->assertWriteEnabled(true, true); }

void Erase(KrDbPellanoModel* reference) { reference->erase(true); }

// Visits each block, then each entity in it, and calls the function on the references whose
// definition is the given one. eOk means the walk reached its end: blocks and references that do
// not open are skipped without a word, and no match at all is eOk too.
Korv::ErrorStatus ApplyToModelReferences(KrDbObjectId const& definitionId, ModelFunction const& function) {
  KrDbDatabase* const database = definitionId.database();
  if (database == nullptr) return Korv::eNoDatabase;
  if (database->blockTableId().isNull()) return Korv::eNullObjectId;
  if (!function) return Korv::eInvalidInput;
  ObjectPointer<KrDbBlockTable> const table(database->blockTableId(), KrDb::kForRead);
  if (!table.hasObject()) return table.openStatus();
  KrDbBlockTableIterator* rawBlocks = nullptr;
  if (Korv::ErrorStatus const status = table->newIterator(rawBlocks, true, true); status != Korv::eOk) return status;
  // The iterator belongs to the caller; the owning pointer frees it on every way out.
  std::unique_ptr<KrDbBlockTableIterator> const blocks(rawBlocks);
  KrRxClass const* const referenceClass = KrDbPellanoModel::desc();

  for (; !blocks->done(); blocks->step(true, true)) {
    KrDbObjectId blockId;
    if (blocks->getRecordId(blockId) != Korv::eOk) continue;
    ObjectPointer<KrDbBlockTableRecord> const block(blockId, KrDb::kForRead);
    if (!block.hasObject()) continue;
    KrDbBlockTableRecordIterator* rawEntities = nullptr;
    if (block->newIterator(rawEntities, true, true) != Korv::eOk) continue;
    std::unique_ptr<KrDbBlockTableRecordIterator> const entities(rawEntities);
    for (; !entities->done(); entities->step(true, true)) {
      KrDbObjectId entityId;
      if (entities->getEntityId(entityId) != Korv::eOk) continue;
      KrRxClass const* const cls = entityId.objectClass();
      // The class is read from the id, so lines, texts and other entities are ruled out without
      // being opened.
      if (cls == nullptr || !cls->isDerivedFrom(referenceClass)) continue;
      ObjectPointer<KrDbPellanoModel> const reference(entityId, KrDb::kForRead);
      if (!reference.hasObject() || reference->getDefinitionId() != definitionId) continue;
      // Opened for read first, so that references to other definitions are never opened for write.
      if (reference->upgradeOpen() != Korv::eOk) continue;
      function(reference.object());
    }
  }
  return Korv::eOk;
}

}  // namespace ZdxUtil::PLModelDef
