/*
 * Gives the symbol table and its iterator their layer versions: newIterator() on the table makes
 * the iterator, and getRecord() on that hands back layer records by their own type.
 */
#pragma once

#include "host/db/layer_table_record.h"
#include "host/db/symbol_table.h"

class KrDbLayerTableIterator;

// The layers of a drawing.
class KORV_HOST_API KrDbLayerTable : public KrDbSymbolTable {
  KORV_RX_DECLARE_MEMBERS(KrDbLayerTable);

 public:
  KrDbLayerTable() = default;
  ~KrDbLayerTable() override;

  Korv::ErrorStatus newIterator(KrDbLayerTableIterator*& iterator, bool atBeginning = true,
                                bool skipErased = true) const;

 protected:
  KrRxClass const* recordClass() const override;
};

class KORV_HOST_API KrDbLayerTableIterator : public KrDbSymbolTableIterator {
 public:
  ~KrDbLayerTableIterator() override;
  Korv::ErrorStatus getRecord(KrDbLayerTableRecord*& record, KrDb::OpenMode mode, bool openErased = false) const;

 private:
  friend class KrDbLayerTable;
  // Private, with the table as friend, so outside code must go through newIterator().
  explicit KrDbLayerTableIterator(KrDbObjectId table) : KrDbSymbolTableIterator(table) {}
};
