/*
 * Implements entities, their zombie form and block references, which hold their layer and block as
 * object ids and look them up in the object table when needed. Setters check everything before
 * they change a field. Filing runs base class first, and for copy and undo filers adds the layer
 * id and then the block id; for a file filer these methods add neither. A block reference that is
 * not new also reports each change of its block through ObjectAccess.
 */
#include "host/db/entity.h"

#include "host/db/block_reference.h"
#include "host/db/block_table_record.h"
#include "host/db/dwg_filer.h"
#include "host/db/layer_table_record.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"

// Only the block reference supplies a construct function; the other two pass nullptr.
KORV_RX_DEFINE_MEMBERS(KrDbEntity, KrDbObject, 0, 0, nullptr, L"")
KORV_RX_DEFINE_MEMBERS(KrDbZombieEntity, KrDbEntity, 0, 0, nullptr, L"")
KORV_RX_DEFINE_MEMBERS(KrDbBlockReference, KrDbEntity, 0, 0, Korv::Rx::Construct<KrDbBlockReference>, L"INSERT")

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectTable;

KrDbEntity::~KrDbEntity() = default;

KrDbZombieEntity::KrDbZombieEntity(std::wstring originalClassName, std::wstring dxfName,
                                   std::unique_ptr<KrDbMemoryFiler> items)
    : KrDbZombieRecord(std::move(originalClassName), std::move(dxfName), std::move(items)) {}

KrDbZombieEntity::~KrDbZombieEntity() = default;

Korv::ErrorStatus KrDbEntity::setLayer(KrDbObjectId layer) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  if (layer.isNull()) return Korv::eNullObjectId;
  if (KrDbLayerTableRecord::cast(ObjectTable::Find(layer)) == nullptr) return Korv::eNotThatKindOfClass;
  // A new object skips the database comparison, so a layer of any database is accepted for it
  // here.
  if (!isNewObject() && KrDb::databaseOf(layer) != database()) return Korv::eWrongDatabase;
  assertWriteEnabled();
  layer_ = layer;
  return Korv::eOk;
}

// Sets the layer with none of setLayer's checks, so the caller answers for the id and for the
// entity's state.
void Korv::Db::ObjectAccess::SetLayer(KrDbEntity& entity, KrDbObjectId layer) noexcept { entity.layer_ = layer; }

Korv::ErrorStatus KrDbEntity::subOpenForWrite() const {
  auto const* const layer = KrDbLayerTableRecord::cast(ObjectTable::Find(layer_));
  // The condition is the whole "&&" expression. A layer id that finds no layer record does not
  // block writing; only a layer that is found and locked does.
  return layer != nullptr && layer->isLocked() ? Korv::eOnLockedLayer : Korv::eOk;
}

Korv::ErrorStatus KrDbEntity::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  std::int64_t layer = 0;
  // A failed read keeps the old layer, and the failure comes back through the filer status below.
  if (filer->readInt64(&layer) == Korv::eOk) layer_ = KrDbObjectId::fromValue(static_cast<std::uint64_t>(layer));
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbEntity::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  // The id is filed as a 64-bit integer, so the read must use readInt64, and
  // KrDbMemoryFiler::objectIds() does not list it.
  filer->writeInt64(static_cast<std::int64_t>(layer_.value()));
  return filer->filerStatus();
}

KrDbBlockReference::~KrDbBlockReference() = default;

Korv::ErrorStatus KrDbBlockReference::setBlockTableRecord(KrDbObjectId blockTableRecord) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  if (blockTableRecord.isNull()) return Korv::eNullObjectId;
  if (KrDbBlockTableRecord::cast(ObjectTable::Find(blockTableRecord)) == nullptr) return Korv::eNotThatKindOfClass;
  if (!isNewObject()) {
    if (KrDb::databaseOf(blockTableRecord) != database()) return Korv::eWrongDatabase;
    // Refuses a block that already contains the block this reference lies in. If the reference
    // lies in A and B contains A, pointing it at B would make A contain itself.
    if (Korv::Db::BlockContains(blockTableRecord, ownerId())) return Korv::eSelfReference;
  }
  assertWriteEnabled();
  // The old id is saved before the overwrite because Retarget needs both ends of the change.
  KrDbObjectId const old = block_;
  block_ = blockTableRecord;
  if (!isNewObject()) ObjectAccess::Retarget(*this, old, block_);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockReference::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbEntity::dwgInFields(filer); status != Korv::eOk) return status;
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  std::int64_t block = 0;
  if (filer->readInt64(&block) == Korv::eOk) {
    KrDbObjectId const old = block_;
    block_ = KrDbObjectId::fromValue(static_cast<std::uint64_t>(block));
    // Reading an undo or copy record can change the block just as the setter does, so the same
    // report is made here.
    if (!isNewObject()) ObjectAccess::Retarget(*this, old, block_);
  }
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbBlockReference::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbEntity::dwgOutFields(filer); status != Korv::eOk) return status;
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  // This must stay after the base call: the reader expects the layer first, and both items are
  // 64-bit integers, so a swap would raise no wrong-kind error.
  filer->writeInt64(static_cast<std::int64_t>(block_.value()));
  return filer->filerStatus();
}
