#pragma once

// A symbol table: the named records of one kind (blocks, layers), in the
// order they were added. A record added to a table is owned by it.
// Name look-up is a hash probe in a table of many records (the index is
// built on first use and dropped whenever a name or the list of records
// changes), a walk of the records in a small one; iteration is linear.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/db/symbol_table_record.h"

class KrDbSymbolTableIterator;

class KORV_HOST_API KrDbSymbolTable : public KrDbObject {
  KORV_RX_DECLARE_MEMBERS(KrDbSymbolTable);

 public:
  KrDbSymbolTable() = default;
  ~KrDbSymbolTable() override;

  // The record of that name (without regard to case). Records that are not
  // erased come first; with getErased an erased record of the name is
  // answered when no other has it. eKeyNotFound when none.
  Korv::ErrorStatus getAt(const wchar_t* name, KrDbObjectId& id, bool getErased = false) const;
  bool has(const wchar_t* name) const;
  bool has(KrDbObjectId id) const;

  // Adds a new record (one in no database yet) and takes it; needs the
  // table open for write and in a database. The record stays open for write:
  // the caller closes it. eNullObjectPointer, eAlreadyInDb, eInvalidKey,
  // eDuplicateKey, eNotThatKindOfClass (a layer given to a block table),
  // eNoDatabase.
  Korv::ErrorStatus add(KrDbObjectId& id, KrDbSymbolTableRecord* record);
  Korv::ErrorStatus add(KrDbSymbolTableRecord* record);

  // A new iterator, which the caller deletes. It starts at the first record
  // (atBeginning) or the last, skipping erased ones when skipErased.
  Korv::ErrorStatus newIterator(KrDbSymbolTableIterator*& iterator, bool atBeginning = true,
                                bool skipErased = true) const;

  std::vector<KrDbObjectId> const& recordIds() const noexcept { return records_; }

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

 protected:
  // The class of the records the table takes.
  virtual KrRxClass const* recordClass() const;

 private:
  friend struct Korv::Db::ObjectAccess;
  friend class KrDbSymbolTableRecord;
  // The record named `name` (under the host's case rule) other than `skip`:
  // the first in table order that is not erased, else (with getErased) the
  // first erased one; null when none.
  KrDbObjectId Lookup(std::wstring_view name, bool getErased, KrDbObjectId skip) const;
  // Called whenever records_ or the name of a record in it changes.
  void NamesChanged() const noexcept;

  // Folded name -> position in records_, kept beside the table
  // (host/db/side_table.h) from a look-up in a table large enough to want
  // it until the names change. Most tables are small and never have one,
  // and carry no pointer for it.
  using NameIndex = std::unordered_multimap<std::wstring, std::size_t>;
  NameIndex* Index() const noexcept;

  std::vector<KrDbObjectId> records_;
};

// Walks a table's records. It reads the table through its id at each step,
// so it stays safe when records are added meanwhile (they are reached when
// added after the position) and answers done() when the table is gone.
class KORV_HOST_API KrDbSymbolTableIterator {
 public:
  KrDbSymbolTableIterator(KrDbSymbolTableIterator const&) = delete;
  KrDbSymbolTableIterator& operator=(KrDbSymbolTableIterator const&) = delete;
  virtual ~KrDbSymbolTableIterator();

  void start(bool atBeginning = true, bool skipErased = true);
  void step(bool forward = true, bool skipErased = true);
  bool done() const;
  // eInvalidInput when done().
  Korv::ErrorStatus getRecordId(KrDbObjectId& id) const;
  // Opens the current record; the caller closes it.
  Korv::ErrorStatus getRecord(KrDbSymbolTableRecord*& record, KrDb::OpenMode mode, bool openErased = false) const;

 protected:
  friend class KrDbSymbolTable;
  explicit KrDbSymbolTableIterator(KrDbObjectId table) : table_(table) {}

 private:
  std::vector<KrDbObjectId> const* Records() const;
  void Skip(bool forward, bool skipErased);

  KrDbObjectId table_;
  // Position in the table's records; -1 and size() are before and after.
  long long position_ = 0;
};
