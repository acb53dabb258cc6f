/*
 * Keeps named object ids in a vector in the order they were set, and finds them by key or id.
 * Small dictionaries are searched by walking the vector; from kIndexedFrom entries on, an index
 * kept in a side table under the dictionary's address maps upper-cased keys and ids to vector
 * positions. Since the index holds positions, a change to the vector must be followed by IndexLast
 * after an append, or Reindex after anything else. Iterators hold the dictionary's id and a
 * position, and look the dictionary up again at each use.
 */
#include "host/db/dictionary.h"

#include "host/db/database.h"
#include "host/db/dwg_filer.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/db/side_table.h"
#include "host/platform/case_fold.h"
#include "host/util/order.h"

KORV_RX_DEFINE_MEMBERS(KrDbDictionary, KrDbObject, 0, 0, Korv::Rx::Construct<KrDbDictionary>, L"DICTIONARY")

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectTable;

namespace {

// Equal as their folded keys are (the ordinal order ignoring case folds
// each character as Fold does).
bool SameKey(std::wstring_view a, std::wstring_view b) {
  return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

// From this many entries on, look-ups go through an index.
constexpr std::size_t kIndexedFrom = 16;

}  // namespace

namespace {
// A template because Index is a private type of KrDbDictionary, which a function out here cannot
// name; the members pass it in.
template <typename Index>
Korv::Db::SideTable<KrDbDictionary, Index>& Indexes() {
  return Korv::Db::SideTableOf<KrDbDictionary, Index>();
}
}  // namespace

// The index is filed under this address, so it must go with the dictionary, or another one built
// at the same address could find it.
KrDbDictionary::~KrDbDictionary() { Indexes<Index>().Drop(this); }

KrDbDictionary::Index* KrDbDictionary::index() const noexcept { return Indexes<Index>().Find(this); }

// Dictionaries without a list share one empty vector. A reference to it does not follow the
// dictionary once its first entry makes a real list, so ask again after a change.
std::vector<KrDbDictionary::Entry> const& KrDbDictionary::Entries() const noexcept {
  static std::vector<Entry> const none;
  return entries_ != nullptr ? *entries_ : none;
}

std::vector<KrDbDictionary::Entry>& KrDbDictionary::Entries() {
  if (entries_ == nullptr) entries_ = std::make_unique<std::vector<Entry>>();
  return *entries_;
}

// Dropping the old index first also covers shrinking: a removal that takes the dictionary from 16
// entries to 15 leaves it without an index, and look-ups walk again.
void KrDbDictionary::Reindex() {
  Indexes<Index>().Drop(this);
  if (Entries().size() < kIndexedFrom) return;
  auto index = std::make_unique<Index>();
  for (std::size_t i = 0; i < Entries().size(); ++i) {
    // emplace keeps the position already there when a key or id repeats, so the index gives the
    // first match, just as the walk does.
    index->byKey.emplace(Util::ToUpperInvariant(Entries()[i].key), i);
    index->byId.emplace(Entries()[i].id.value(), i);
  }
  Indexes<Index>().Put(this, std::move(index));
}

void KrDbDictionary::IndexLast() {
  Index* const index = this->index();
  if (index == nullptr) {
    // The sixteenth entry lands here and has the whole index built; from the seventeenth on, just
    // the new entry is added.
    if (Entries().size() >= kIndexedFrom) Reindex();
    return;
  }
  Entry const& last = Entries().back();
  index->byKey.emplace(Util::ToUpperInvariant(last.key), Entries().size() - 1);
  index->byId.emplace(last.id.value(), Entries().size() - 1);
}

// Gives a position in the list, or -1 when there is no match. A null key matches nothing, so getAt
// reports eKeyNotFound for it and has gives false.
std::ptrdiff_t KrDbDictionary::Find(const wchar_t* key) const {
  if (key == nullptr) return -1;
  if (Index const* const index = this->index()) {
    auto const found = index->byKey.find(Util::ToUpperInvariant(key));
    return found == index->byKey.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
  }
  for (std::size_t i = 0; i < Entries().size(); ++i) {
    if (SameKey(Entries()[i].key, key)) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

std::ptrdiff_t KrDbDictionary::PlaceOf(KrDbObjectId id) const {
  if (Index const* const index = this->index()) {
    auto const found = index->byId.find(id.value());
    return found == index->byId.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
  }
  for (std::size_t i = 0; i < Entries().size(); ++i) {
    if (Entries()[i].id == id) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// On failure id keeps what the caller had in it. Whether the object is erased is not looked at
// here, unlike in iteration.
Korv::ErrorStatus KrDbDictionary::getAt(const wchar_t* key, KrDbObjectId& id) const {
  assertReadEnabled();
  std::ptrdiff_t const at = Find(key);
  if (at < 0) return Korv::eKeyNotFound;
  id = Entries()[static_cast<std::size_t>(at)].id;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDictionary::getAt(const wchar_t* key, KrDbObject*& object, KrDb::OpenMode mode) const {
  object = nullptr;
  KrDbObjectId id;
  if (Korv::ErrorStatus const status = getAt(key, id); status != Korv::eOk) return status;
  return krdbOpenObject(object, id, mode);
}

bool KrDbDictionary::has(const wchar_t* key) const {
  assertReadEnabled();
  return Find(key) >= 0;
}

bool KrDbDictionary::has(KrDbObjectId id) const {
  assertReadEnabled();
  return PlaceOf(id) >= 0;
}

Korv::ErrorStatus KrDbDictionary::nameAt(KrDbObjectId id, std::wstring& key) const {
  assertReadEnabled();
  std::ptrdiff_t const at = PlaceOf(id);
  if (at < 0) return Korv::eKeyNotFound;
  key = Entries()[static_cast<std::size_t>(at)].key;
  return Korv::eOk;
}

// All refusals come before assertWriteEnabled and before the list is touched, so a refused call
// leaves the entries as they were. isNewObject is tested on the dictionary too, because database()
// is needed further down to adopt the object.
Korv::ErrorStatus KrDbDictionary::setAt(const wchar_t* key, KrDbObject* object, KrDbObjectId& id) {
  if (object == nullptr) return Korv::eNullObjectPointer;
  if (!IsValidKey(key)) return Korv::eInvalidKey;
  if (!object->isNewObject()) return Korv::eAlreadyInDb;
  if (isNewObject()) return Korv::eNoDatabase;
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  assertWriteEnabled();
  std::ptrdiff_t const at = Find(key);
  if (at >= 0) {
    // The replaced object leaves the dictionary erased, as a removed entry
    // the user can no longer reach.
    KrDbObjectId const old = Entries()[static_cast<std::size_t>(at)].id;
    KrDbObject* replaced = nullptr;
    if (krdbOpenObject(replaced, old, KrDb::kForWrite) == Korv::eOk) {
      replaced->erase();
      replaced->setOwnerId(KrDbObjectId());
      replaced->close();
    }
    Entries().erase(Entries().begin() + at);
    // The entries behind the erased one have moved down a place. With 16 entries this drops the
    // index at 15, and IndexLast below builds it again.
    Reindex();
  }
  id = ObjectAccess::Adopt(*database(), object, objectId(), true);
  // A replaced key does not keep its old place: its new entry goes to the end of the order.
  Entries().push_back(Entry{key, id});
  IndexLast();
  // Comes last, so that the entry and its index are already in place when the append is announced.
  ObjectAccess::Appended(*object);
  return Korv::eOk;
}

bool KrDbDictionary::IsValidKey(const wchar_t* key) noexcept {
  // Saved with the drawing, the key must read back.
  if (key == nullptr || *key == L'\0') return false;
  for (; *key != L'\0'; ++key) {
    // A space (0x20) is the lowest character let through, so a name of two words passes while one
    // with a tab (0x09) does not.
    if (*key < 0x20 || *key == 0x7f) return false;
  }
  return true;
}

Korv::ErrorStatus KrDbDictionary::setName(const wchar_t* oldKey, const wchar_t* newKey) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  std::ptrdiff_t const at = Find(oldKey);
  if (at < 0) return Korv::eKeyNotFound;
  if (!IsValidKey(newKey)) return Korv::eInvalidKey;
  std::ptrdiff_t const other = Find(newKey);
  // Finding the entry itself is no clash: renaming "Walls" to "WALLS" gives other equal to at and
  // goes ahead.
  if (other >= 0 && other != at) return Korv::eDuplicateKey;
  assertWriteEnabled();
  Entries()[static_cast<std::size_t>(at)].key = newKey;
  Reindex();
  return Korv::eOk;
}

Korv::ErrorStatus KrDbDictionary::remove(const wchar_t* key) {
  KrDbObjectId id;
  return remove(key, id);
}

Korv::ErrorStatus KrDbDictionary::remove(const wchar_t* key, KrDbObjectId& id) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  std::ptrdiff_t const at = Find(key);
  if (at < 0) return Korv::eKeyNotFound;
  assertWriteEnabled();
  id = Entries()[static_cast<std::size_t>(at)].id;
  Entries().erase(Entries().begin() + at);
  Reindex();
  // The object is reached through the table without being opened, and one the table does not find
  // is passed over; the entry is gone either way.
  if (KrDbObject* const object = ObjectTable::Find(id)) ObjectAccess::SetOwner(*object, KrDbObjectId());
  return Korv::eOk;
}

KrDbDictionaryIterator* KrDbDictionary::newIterator() const {
  assertReadEnabled();
  return new KrDbDictionaryIterator(objectId());
}

Korv::ErrorStatus KrDbDictionary::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
  // For a file filer the entries are not part of these fields. dwgOutFields stops at the same
  // point, and the two must stay in step.
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  std::int32_t count = 0;
  if (filer->readInt32(&count) != Korv::eOk || count < 0) return filer->filerStatus();
  // Entries are gathered aside and moved in after the last one has been read, so a filer that
  // fails halfway leaves the present list and index untouched.
  std::vector<Entry> entries;
  for (std::int32_t i = 0; i < count; ++i) {
    Entry entry;
    std::int64_t value = 0;
    filer->readWideString(&entry.key);
    filer->readInt64(&value);
    if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
    entry.id = KrDbObjectId::fromValue(static_cast<std::uint64_t>(value));
    entries.push_back(std::move(entry));
  }
  Entries() = std::move(entries);
  Reindex();
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbDictionary::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  filer->writeInt32(static_cast<std::int32_t>(Entries().size()));
  for (Entry const& entry : Entries()) {
    filer->writeWideString(entry.key);
    // The id travels as a signed number of the same width; the cast back in dwgInFields restores
    // the same bits.
    filer->writeInt64(static_cast<std::int64_t>(entry.id.value()));
  }
  return filer->filerStatus();
}

// Skips at once, so that a new iterator stands on the first entry whose object is not erased, or
// is done.
KrDbDictionaryIterator::KrDbDictionaryIterator(KrDbObjectId dictionary) : dictionary_(dictionary) { Skip(); }

KrDbDictionaryIterator::~KrDbDictionaryIterator() = default;

// Null when the id no longer leads to a dictionary; done() then holds, and the iterator gives
// empty results.
std::vector<KrDbDictionary::Entry> const* KrDbDictionaryIterator::Entries() const {
  auto const* const dictionary = KrDbDictionary::cast(ObjectTable::Find(dictionary_));
  return dictionary == nullptr ? nullptr : &dictionary->entries();
}

// With entries 1 and 2 erased, a step from 0 lands on 3. Erased objects keep their entries, so
// numEntries can exceed the number of steps.
void KrDbDictionaryIterator::Skip() {
  auto const* const entries = Entries();
  while (entries != nullptr && position_ < entries->size() && KrDb::isErased((*entries)[position_].id)) ++position_;
}

bool KrDbDictionaryIterator::done() const {
  auto const* const entries = Entries();
  return entries == nullptr || position_ >= entries->size();
}

bool KrDbDictionaryIterator::next() {
  if (done()) return false;
  // The position is a plain index: removing an entry at or before it moves the later ones down,
  // and this step then passes over one of them.
  ++position_;
  Skip();
  return !done();
}

std::wstring KrDbDictionaryIterator::name() const { return done() ? std::wstring() : (*Entries())[position_].key; }

KrDbObjectId KrDbDictionaryIterator::objectId() const {
  return done() ? KrDbObjectId() : (*Entries())[position_].id;
}

Korv::ErrorStatus KrDbDictionaryIterator::getObject(KrDbObject*& object, KrDb::OpenMode mode) const {
  object = nullptr;
  if (done()) return Korv::eInvalidInput;
  return krdbOpenObject(object, objectId(), mode);
}

namespace Korv::Db {

// Adds the entry as given: no check of the key, no look for a duplicate and no change to the
// object's owner. The caller answers for these; of two entries with equal keys, look-ups would
// find the first.
void ObjectAccess::AddDictionaryEntry(KrDbDictionary& dictionary, std::wstring const& key, KrDbObjectId id) {
  dictionary.Entries().push_back(KrDbDictionary::Entry{key, id});
  dictionary.IndexLast();
}

}  // namespace Korv::Db
