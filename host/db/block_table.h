/*
 * Declares the table that lists a drawing's block records and the iterator over it, each adding to
 * its general symbol table base the parts that deal in block records. The iterator knows its table
 * by id, and its private constructor leaves making one to the table's newIterator.
 */
#pragma once

#include "host/db/block_table_record.h"
#include "host/db/symbol_table.h"

class KrDbBlockTableIterator;

// The blocks of a drawing: model and paper space, block definitions, and
// the blocks of attached drawings.
class KORV_HOST_API KrDbBlockTable : public KrDbSymbolTable {
  KORV_RX_DECLARE_MEMBERS(KrDbBlockTable);

 public:
  KrDbBlockTable() = default;
  ~KrDbBlockTable() override;

  Korv::ErrorStatus newIterator(KrDbBlockTableIterator*& iterator, bool atBeginning = true,
                                bool skipErased = true) const;

 protected:
  KrRxClass const* recordClass() const override;
};

class KORV_HOST_API KrDbBlockTableIterator : public KrDbSymbolTableIterator {
 public:
  ~KrDbBlockTableIterator() override;
  Korv::ErrorStatus getRecord(KrDbBlockTableRecord*& record, KrDb::OpenMode mode, bool openErased = false) const;

 private:
  friend class KrDbBlockTable;
  explicit KrDbBlockTableIterator(KrDbObjectId table) : KrDbSymbolTableIterator(table) {}
};
