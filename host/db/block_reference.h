#pragma once

// An insertion of a block: a block reference lies in one block (its owner)
// and inserts another (its block table record). Inserting an attached
// drawing's block is what makes the drawing appear.

#include "host/db/entity.h"

class KORV_HOST_API KrDbBlockReference : public KrDbEntity {
  KORV_RX_DECLARE_MEMBERS(KrDbBlockReference);

 public:
  KrDbBlockReference() = default;
  explicit KrDbBlockReference(KrDbObjectId blockTableRecord) : block_(blockTableRecord) {}
  ~KrDbBlockReference() override;

  // The block inserted.
  KrDbObjectId blockTableRecord() const noexcept { return block_; }
  // Needs the reference open for write. eNullObjectId; eNotThatKindOfClass
  // when the id is no block; eWrongDatabase; eSelfReference when the block
  // would (through its own insertions) contain the block the reference lies
  // in.
  Korv::ErrorStatus setBlockTableRecord(KrDbObjectId blockTableRecord);

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 private:
  friend struct Korv::Db::ObjectAccess;
  KrDbObjectId block_;
};
