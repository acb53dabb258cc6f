#pragma once

// A dictionary: objects under names, in the order they were set (the
// dictionary's own order). Keys are unique without regard to case and keep
// the spelling they were given. The dictionary owns its entries' objects.
// Look-up by key and by id (has, nameAt) is a hash probe; iteration is
// linear.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/db/object.h"

class KrDbDictionaryIterator;

class KORV_HOST_API KrDbDictionary : public KrDbObject {
  KORV_RX_DECLARE_MEMBERS(KrDbDictionary);

 public:
  KrDbDictionary() = default;
  ~KrDbDictionary() override;

  // eKeyNotFound when the key has no entry.
  Korv::ErrorStatus getAt(const wchar_t* key, KrDbObjectId& id) const;
  // Opens the entry's object; the caller closes it.
  Korv::ErrorStatus getAt(const wchar_t* key, KrDbObject*& object, KrDb::OpenMode mode) const;
  bool has(const wchar_t* key) const;
  bool has(KrDbObjectId id) const;
  // The key of the entry holding `id`; eKeyNotFound when none does.
  Korv::ErrorStatus nameAt(KrDbObjectId id, std::wstring& key) const;
  std::size_t numEntries() const noexcept { return Entries().size(); }

  // The rest need the dictionary open for write.
  //
  // Sets the entry of `key` to a new object (one in no database yet), which
  // the dictionary takes; it stays open for write and the caller closes it.
  // An entry the key had is replaced and its object erased. eNullObjectPointer,
  // eInvalidKey (not IsValidKey), eAlreadyInDb, eNoDatabase.
  Korv::ErrorStatus setAt(const wchar_t* key, KrDbObject* object, KrDbObjectId& id);
  // Renames an entry: eKeyNotFound, eInvalidKey (new name not IsValidKey),
  // eDuplicateKey (another entry has the new name; renaming to the same key
  // in another case is allowed).
  Korv::ErrorStatus setName(const wchar_t* oldKey, const wchar_t* newKey);
  // A key a drawing file can hold: not empty, no control character.
  static bool IsValidKey(const wchar_t* key) noexcept;
  // Removes the entry; its object stays in the database without an owner.
  Korv::ErrorStatus remove(const wchar_t* key);
  Korv::ErrorStatus remove(const wchar_t* key, KrDbObjectId& id);

  // Entries in the dictionary's order; erased objects are stepped over. The
  // caller deletes the iterator.
  KrDbDictionaryIterator* newIterator() const;

  Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer) override;
  Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const override;

  struct Entry {
    std::wstring key;
    KrDbObjectId id;
  };
  std::vector<Entry> const& entries() const noexcept { return Entries(); }

 private:
  friend struct Korv::Db::ObjectAccess;
  // Builds the index again (or drops it, for a dictionary too small to
  // want one) after entries_ changed other than at the end.
  void Reindex();
  // Takes the entry just added at the end into the index.
  void IndexLast();
  std::ptrdiff_t Find(const wchar_t* key) const;
  // Where the first entry of `id` is; -1 when none.
  std::ptrdiff_t PlaceOf(KrDbObjectId id) const;

  struct Index {
    // Key in invariant upper case -> position in entries_.
    std::unordered_map<std::wstring, std::size_t> byKey;
    // Id -> position of its first entry in entries_.
    std::unordered_map<std::uint64_t, std::size_t> byId;
  };
  // Only for a dictionary of many entries, and kept beside it
  // (host/db/side_table.h): most hold a handful, which a walk finds as
  // fast, and carry no pointer for it.
  Index* index() const noexcept;
  // The list, made on first entry: most dictionaries of a project (each
  // drawing's named objects) stay empty, and a pointer is a third of an
  // empty list.
  std::vector<Entry> const& Entries() const noexcept;
  std::vector<Entry>& Entries();
  std::unique_ptr<std::vector<Entry>> entries_;
};

class KORV_HOST_API KrDbDictionaryIterator {
 public:
  KrDbDictionaryIterator(KrDbDictionaryIterator const&) = delete;
  KrDbDictionaryIterator& operator=(KrDbDictionaryIterator const&) = delete;
  ~KrDbDictionaryIterator();

  bool done() const;
  // Moves to the next entry; false when there is none.
  bool next();
  // The current entry's key and object id; empty and null when done().
  std::wstring name() const;
  KrDbObjectId objectId() const;
  Korv::ErrorStatus getObject(KrDbObject*& object, KrDb::OpenMode mode) const;

 private:
  friend class KrDbDictionary;
  explicit KrDbDictionaryIterator(KrDbObjectId dictionary);
  std::vector<KrDbDictionary::Entry> const* Entries() const;
  void Skip();

  KrDbObjectId dictionary_;
  std::size_t position_ = 0;
};
