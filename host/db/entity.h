#pragma once

// An entity: an object that lies in a block (model space, paper space or a
// block definition), on a layer. Its owner is its block table record.

#include <memory>
#include <string>

#include "host/db/object.h"

class KORV_HOST_API KrDbEntity : public KrDbObject {
  KORV_RX_DECLARE_MEMBERS(KrDbEntity);

 public:
  KrDbEntity() = default;
  ~KrDbEntity() override;

  // The block the entity lies in (its owner).
  KrDbObjectId blockId() const noexcept { return ownerId(); }
  // Layer "0" of the database when appended without one.
  KrDbObjectId layerId() const noexcept { return layer_; }
  // Needs the entity open for write. eNullObjectId; eNotThatKindOfClass when
  // the id is no layer; eWrongDatabase for a layer of another database.
  Korv::ErrorStatus setLayer(KrDbObjectId layer);

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 protected:
  Korv::ErrorStatus subOpenForWrite() const override;

 private:
  friend struct Korv::Db::ObjectAccess;
  KrDbObjectId layer_;
};

// An entity whose class is gone or was never known to this process (the
// entity counterpart of KrDbZombieObject): it keeps its block, layer and
// erased state, and its KrDbZombieRecord.
class KORV_HOST_API KrDbZombieEntity : public KrDbEntity, public KrDbZombieRecord {
  KORV_RX_DECLARE_MEMBERS(KrDbZombieEntity);

 public:
  KrDbZombieEntity(std::wstring originalClassName, std::wstring dxfName, std::unique_ptr<KrDbMemoryFiler> items);
  ~KrDbZombieEntity() override;
};
