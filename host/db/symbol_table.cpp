/*
 * Keeps the named records of a symbol table as an ordered list of object ids and finds them by
 * name or by position. Each look-up by name ends in Lookup(), which walks a short list and probes
 * a hash index of a long one. That index lives outside the table, keyed by its address, so code
 * that renames a record or replaces the list must call NamesChanged() afterwards, while add()
 * extends the index instead. Iterators hold only the table's id and a position, and fetch the list
 * anew at each call. Filing reads fields in the order in which they were written, base class
 * first.
 */
#include "host/db/symbol_table.h"

#include <string_view>

#include "host/db/block_table.h"
#include "host/db/change_count.h"
#include "host/db/database.h"
#include "host/db/dwg_filer.h"
#include "host/db/layer_table.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/db/side_table.h"
#include "host/platform/case_fold.h"
#include "host/platform/never_destroyed.h"
#include "host/util/order.h"

KORV_RX_DEFINE_MEMBERS(KrDbSymbolTableRecord, KrDbObject, 0, 0, nullptr, L"")
KORV_RX_DEFINE_MEMBERS(KrDbSymbolTable, KrDbObject, 0, 0, nullptr, L"")
KORV_RX_DEFINE_MEMBERS(KrDbBlockTable, KrDbSymbolTable, 0, 0, nullptr, L"BLOCK_TABLE")
KORV_RX_DEFINE_MEMBERS(KrDbLayerTable, KrDbSymbolTable, 0, 0, nullptr, L"LAYER_TABLE")
KORV_RX_DEFINE_MEMBERS(KrDbLayerTableRecord, KrDbSymbolTableRecord, 0, 0, Korv::Rx::Construct<KrDbLayerTableRecord>,
                       L"LAYER")

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectTable;

namespace {

// Has the last word on a match in Lookup(): the index only narrows the candidates. NameKey() may
// therefore bring unequal names together, but must not part two names that are equal here, or the
// probe would miss a record that the walk finds.
bool SameName(std::wstring_view a, std::wstring_view b) { return Util::Order(a, b, Util::kOrdinalOrder, Util::kIgnoreCase) == 0; }

// The key under which SameName names are equal: each character folded as
// the ordinal comparison ignoring case folds it.
std::wstring NameKey(std::wstring_view name) {
  return Util::ToUpperInvariant(name);
}

// Below this many records a walk is as quick as a probe and holds nothing.
constexpr std::size_t kIndexedFrom = 16;

// Null for a record that has no owner yet; callers then have no other names to check and no index
// to drop.
KrDbSymbolTable const* TableOf(KrDbSymbolTableRecord const& record) {
  return record.ownerId().isNull() ? nullptr : KrDbSymbolTable::cast(ObjectTable::Find(record.ownerId()));
}

// The casts keep the bits, so an id with its top bit set is filed as a negative number and comes
// back as the same id.
std::int64_t ToFiled(KrDbObjectId id) { return static_cast<std::int64_t>(id.value()); }
KrDbObjectId FromFiled(std::int64_t value) { return KrDbObjectId::fromValue(static_cast<std::uint64_t>(value)); }

}  // namespace

// Symbol table records.

namespace {
// The texts that records share. OwnsName() knows them by address, so a text added here must also
// be added there and in TakeName(); otherwise a record would delete a member of this struct.
struct CommonNames {
  std::wstring const none;
  std::wstring const modelSpace{KrDbDatabase::kModelSpace};
  std::wstring const paperSpace{KrDbDatabase::kPaperSpace};
  std::wstring const layerZero{KrDbDatabase::kLayerZero};
};
// Never destroyed: records destroyed by the exit handlers still name theirs.
CommonNames const& Common() {
  static Korv::Platform::NeverDestroyed<CommonNames> names;
  return *names;
}
}  // namespace

// Starting at the shared empty text costs no allocation and keeps name_ readable from the start.
// An empty name fails IsValidName(), so add() refuses the record until it has been named.
KrDbSymbolTableRecord::KrDbSymbolTableRecord() : name_(&Common().none) {}

KrDbSymbolTableRecord::~KrDbSymbolTableRecord() {
  if (OwnsName()) delete name_;
}

// Compares addresses, not texts. The answer decides whether name_ is deleted or written through,
// so it has to be asked before name_ is pointed elsewhere.
bool KrDbSymbolTableRecord::OwnsName() const noexcept {
  CommonNames const& common = Common();
  return name_ != &common.none && name_ != &common.modelSpace && name_ != &common.paperSpace &&
         name_ != &common.layerZero;
}

void KrDbSymbolTableRecord::TakeName(std::wstring name) {
  CommonNames const& common = Common();
  // The comparison is exact although look-ups ignore case: "*MODEL_SPACE" becomes a text of the
  // record's own, because the record must keep the spelling it was given.
  for (std::wstring const* shared : {&common.none, &common.modelSpace, &common.paperSpace, &common.layerZero}) {
    if (name == *shared) {
      if (OwnsName()) delete name_;
      name_ = shared;
      return;
    }
  }
  // A text of the record's own is assigned in place; a shared one must be left alone, since
  // writing through it would rename every record that points at it.
  if (OwnsName()) {
    *const_cast<std::wstring*>(name_) = std::move(name);
  } else {
    name_ = new std::wstring(std::move(name));
  }
}

Korv::ErrorStatus KrDbSymbolTableRecord::getName(const wchar_t*& name) const {
  assertReadEnabled();
  name = name_->c_str();
  return Korv::eOk;
}

Korv::ErrorStatus KrDbSymbolTableRecord::getName(std::wstring& name) const {
  assertReadEnabled();
  name = *name_;
  return Korv::eOk;
}

// For example, "*A" is valid, while "*" alone has nothing after the mark, "**A" has a second star
// inside the searched part, and "A*B" has one that does not lead.
bool KrDbSymbolTableRecord::IsValidName(std::wstring const& name) {
  // A leading "*" marks the host's own blocks (*Model_Space, *Paper_Space).
  // No control character either: a name is shown and typed, and a NUL
  // would cut it wherever it is passed on as a C string.
  std::size_t const from = !name.empty() && name[0] == L'*' ? 1 : 0;
  for (wchar_t const c : name) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return name.size() > from && name.find_first_of(L"<>/\\\":;?*,=`", from) == std::wstring::npos;
}

Korv::ErrorStatus KrDbSymbolTableRecord::setName(const wchar_t* name) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  // Copied before anything changes, so the caller may pass the text that getName() gave out for
  // this very record. A null name becomes an empty one and is refused as eInvalidKey.
  std::wstring const wanted = name == nullptr ? std::wstring() : std::wstring(name);
  if (!IsValidName(wanted)) return Korv::eInvalidKey;
  KrDbSymbolTable const* const table = TableOf(*this);
  // Leaving out this record lets it change only the case of its name, "Walls" to "WALLS". Erased
  // records do not count, so their names can be used again. A record outside a table is not
  // checked here; add() does that when it joins one.
  if (table != nullptr && !table->Lookup(wanted, false, objectId()).isNull()) return Korv::eDuplicateKey;
  assertWriteEnabled();
  TakeName(wanted);
  // Has to follow TakeName(): the Lookup() above may just have built an index that holds the old
  // name.
  if (table != nullptr) table->NamesChanged();
  return Korv::eOk;
}

Korv::ErrorStatus KrDbSymbolTableRecord::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
  std::wstring name;
  // Read into a local, so a failed read leaves the old name and the table's index as they were.
  if (filer->readWideString(&name) == Korv::eOk) {
    TakeName(std::move(name));
    if (KrDbSymbolTable const* const table = TableOf(*this)) table->NamesChanged();
  }
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbSymbolTableRecord::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
  filer->writeWideString(*name_);
  return filer->filerStatus();
}

// Layers.

KrDbLayerTableRecord::~KrDbLayerTableRecord() = default;

Korv::ErrorStatus KrDbLayerTableRecord::setIsLocked(bool locked) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  assertWriteEnabled();
  locked_ = locked;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbLayerTableRecord::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbSymbolTableRecord::dwgInFields(filer); status != Korv::eOk) return status;
  bool locked = false;
  // The flag changes only when the read succeeds. It follows the base fields, in the order
  // dwgOutFields() writes them.
  if (filer->readBool(&locked) == Korv::eOk) locked_ = locked;
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbLayerTableRecord::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbSymbolTableRecord::dwgOutFields(filer); status != Korv::eOk) return status;
  filer->writeBool(locked_);
  return filer->filerStatus();
}

// Symbol tables.

namespace {
// A template because NameIndex is a private type of the table: a free function cannot name it, but
// the table's own methods can pass it in.
template <typename NameIndex>
Korv::Db::SideTable<KrDbSymbolTable, NameIndex>& NameIndexes() {
  return Korv::Db::SideTableOf<KrDbSymbolTable, NameIndex>();
}
}  // namespace

// The index is found by the table's address, so one left behind could be taken for that of a later
// table at the same address.
KrDbSymbolTable::~KrDbSymbolTable() { NamesChanged(); }

// Const because records reach their table through a const pointer, and the index is no part of the
// table's own state. The next look-up by name in a large table builds it again.
void KrDbSymbolTable::NamesChanged() const noexcept { NameIndexes<NameIndex>().Drop(this); }

KrDbSymbolTable::NameIndex* KrDbSymbolTable::Index() const noexcept { return NameIndexes<NameIndex>().Find(this); }

// add() accepts this class and those derived from it; the block and layer tables narrow it to
// their own records.
KrRxClass const* KrDbSymbolTable::recordClass() const { return KrDbSymbolTableRecord::desc(); }

Korv::ErrorStatus KrDbSymbolTable::getAt(const wchar_t* name, KrDbObjectId& id, bool getErased) const {
  assertReadEnabled();
  if (name == nullptr) return Korv::eInvalidInput;
  // Searched into a local, so `id` keeps its value when nothing is found.
  KrDbObjectId const found = Lookup(name, getErased, KrDbObjectId());
  if (found.isNull()) return Korv::eKeyNotFound;
  id = found;
  return Korv::eOk;
}

namespace {

// A record's name and whether it is erased, without making a record that
// its database makes on first ask (a space of a reference drawing: a look-up
// by name needs only its id).
struct NameOf {
  std::wstring_view name;
  bool erased = false;
  bool found = false;
};
NameOf RecordName(KrDbObjectId id) noexcept {
  if (std::optional<ObjectTable::Packed> const packed = ObjectTable::PackedAt(id)) {
    using Kind = ObjectTable::Packed::Kind;
    if (packed->kind == Kind::kModelSpace) return {KrDbDatabase::kModelSpace, packed->erased, true};
    if (packed->kind == Kind::kPaperSpace) return {KrDbDatabase::kPaperSpace, packed->erased, true};
  }
  auto const* const record = KrDbSymbolTableRecord::cast(ObjectTable::Find(id));
  // An id that leads to no symbol table record is left with `found` false, which keeps it out of
  // both the walk and the index.
  if (record == nullptr) return {};
  return {record->name(), record->isErased(), true};
}

}  // namespace

KrDbObjectId KrDbSymbolTable::Lookup(std::wstring_view name, bool getErased, KrDbObjectId skip) const {
  // size() stands for "none yet" in both positions. With "Walls" erased at 0 and "WALLS" live at
  // 3, `live` ends at 3 and wins; if 3 is `skip`, the answer is 0 with getErased and null without.
  std::size_t live = records_.size();
  std::size_t erased = records_.size();
  auto consider = [&](std::size_t position) {
    if (position >= records_.size()) return;
    KrDbObjectId const recordId = records_[position];
    if (recordId == skip) return;
    NameOf const record = RecordName(recordId);
    if (!record.found || !SameName(record.name, name)) return;
    std::size_t& best = record.erased ? erased : live;
    // Keeps the lowest position, because the index gives entries of equal key in no promised order
    // while the answer must be the first in table order.
    if (position < best) best = position;
  };
  if (records_.size() < kIndexedFrom) {
    // The walk may stop at the first live match, since a live record wins over any erased one.
    for (std::size_t i = 0; i < records_.size() && live == records_.size(); ++i) consider(i);
  } else {
    NameIndex* byName = Index();
    if (byName == nullptr) {
      auto index = std::make_unique<NameIndex>();
      index->reserve(records_.size());
      for (std::size_t i = 0; i < records_.size(); ++i) {
        // Erased records are indexed too, without a mark: consider() asks for their state at each
        // look-up, so erasing a record or bringing it back needs no new index.
        if (NameOf const record = RecordName(records_[i]); record.found) index->emplace(NameKey(record.name), i);
      }
      byName = &NameIndexes<NameIndex>().Put(this, std::move(index));
    }
    auto const [first, last] = byName->equal_range(NameKey(name));
    for (auto entry = first; entry != last; ++entry) consider(entry->second);
  }
  if (live != records_.size()) return records_[live];
  if (getErased && erased != records_.size()) return records_[erased];
  return KrDbObjectId();
}

bool KrDbSymbolTable::has(const wchar_t* name) const {
  KrDbObjectId id;
  return getAt(name, id) == Korv::eOk;
}

bool KrDbSymbolTable::has(KrDbObjectId id) const {
  assertReadEnabled();
  for (KrDbObjectId const recordId : records_) {
    // An erased record stays in the list but counts as absent here.
    if (recordId == id) return !KrDb::isErased(id);
  }
  return false;
}

Korv::ErrorStatus KrDbSymbolTable::add(KrDbSymbolTableRecord* record) {
  KrDbObjectId id;
  return add(id, record);
}

Korv::ErrorStatus KrDbSymbolTable::add(KrDbObjectId& id, KrDbSymbolTableRecord* record) {
  if (record == nullptr) return Korv::eNullObjectPointer;
  if (!record->isNewObject()) return Korv::eAlreadyInDb;
  if (isNewObject()) return Korv::eNoDatabase;
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  if (!record->isKindOf(recordClass())) return Korv::eNotThatKindOfClass;
  // Checked before has(), which takes a C string: a valid name holds no NUL, so c_str() passes all
  // of it.
  if (!KrDbSymbolTableRecord::IsValidName(record->name())) return Korv::eInvalidKey;
  if (has(record->name().c_str())) return Korv::eDuplicateKey;
  assertWriteEnabled();
  id = ObjectAccess::Adopt(*database(), record, objectId(), true);
  // Must come before the index entry, which takes size() - 1 as its position. With 16 records,
  // has() above has built an index of positions 0 to 15 and the new one is entered at 16; with 15
  // it walked, and there is usually no index to extend.
  records_.push_back(id);
  // A record added at the end keeps the index good with one entry more:
  // dropping it here made each of n adds rebuild it, n^2 for a table
  // filled one record at a time (a paste of thousands of references).
  if (NameIndex* const byName = Index()) byName->emplace(NameKey(record->name()), records_.size() - 1);
  ObjectAccess::Appended(*record);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbSymbolTable::newIterator(KrDbSymbolTableIterator*& iterator, bool atBeginning,
                                               bool skipErased) const {
  assertReadEnabled();
  iterator = new KrDbSymbolTableIterator(objectId());
  iterator->start(atBeginning, skipErased);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbSymbolTable::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbObject::dwgInFields(filer); status != Korv::eOk) return status;
  // dwgOutFields() writes no list to a file filer, so none is read from one. The two tests must
  // stay alike, or the fields that follow would be read out of step.
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  std::int32_t count = 0;
  if (filer->readInt32(&count) != Korv::eOk || count < 0) return filer->filerStatus();
  // Gathered aside, so a read that fails part way leaves the table's list whole.
  std::vector<KrDbObjectId> records;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int64_t value = 0;
    if (filer->readInt64(&value) != Korv::eOk) return filer->filerStatus();
    records.push_back(FromFiled(value));
  }
  records_ = std::move(records);
  // The index holds positions in the old list, so it goes once the list is replaced.
  NamesChanged();
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbSymbolTable::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbObject::dwgOutFields(filer); status != Korv::eOk) return status;
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  filer->writeInt32(static_cast<std::int32_t>(records_.size()));
  for (KrDbObjectId const id : records_) filer->writeInt64(ToFiled(id));
  return filer->filerStatus();
}

KrDbBlockTable::~KrDbBlockTable() = default;

KrRxClass const* KrDbBlockTable::recordClass() const { return KrDbBlockTableRecord::desc(); }

Korv::ErrorStatus KrDbBlockTable::newIterator(KrDbBlockTableIterator*& iterator, bool atBeginning,
                                              bool skipErased) const {
  assertReadEnabled();
  iterator = new KrDbBlockTableIterator(objectId());
  iterator->start(atBeginning, skipErased);
  return Korv::eOk;
}

KrDbLayerTable::~KrDbLayerTable() = default;

KrRxClass const* KrDbLayerTable::recordClass() const { return KrDbLayerTableRecord::desc(); }

Korv::ErrorStatus KrDbLayerTable::newIterator(KrDbLayerTableIterator*& iterator, bool atBeginning,
                                              bool skipErased) const {
  assertReadEnabled();
  iterator = new KrDbLayerTableIterator(objectId());
  iterator->start(atBeginning, skipErased);
  return Korv::eOk;
}

// Iterators.

KrDbSymbolTableIterator::~KrDbSymbolTableIterator() = default;

// The pointer is for use at once and is not kept: the table may go, or its list may change,
// between two calls.
std::vector<KrDbObjectId> const* KrDbSymbolTableIterator::Records() const {
  auto const* const table = KrDbSymbolTable::cast(ObjectTable::Find(table_));
  return table == nullptr ? nullptr : &table->recordIds();
}

void KrDbSymbolTableIterator::Skip(bool forward, bool skipErased) {
  auto const* const records = Records();
  if (records == nullptr) return;
  auto const size = static_cast<long long>(records->size());
  // The bounds are tested before the element is read. With the last two of three records erased,
  // going forward from 1 ends at 3, where done() is true.
  while (skipErased && position_ >= 0 && position_ < size && KrDb::isErased((*records)[position_])) {
    position_ += forward ? 1 : -1;
  }
}

void KrDbSymbolTableIterator::start(bool atBeginning, bool skipErased) {
  auto const* const records = Records();
  // Starting from the end of an empty table gives -1, which done() reads as finished. For a
  // missing table the position does not matter, as done() tests the list first.
  position_ = atBeginning || records == nullptr ? 0 : static_cast<long long>(records->size()) - 1;
  Skip(atBeginning, skipErased);
}

void KrDbSymbolTableIterator::step(bool forward, bool skipErased) {
  // A finished walk does not turn back; only start() sets it going again. A walk that ended at
  // size() does go on if a record is added, since its position then holds that record.
  if (done()) return;
  position_ += forward ? 1 : -1;
  Skip(forward, skipErased);
}

bool KrDbSymbolTableIterator::done() const {
  auto const* const records = Records();
  return records == nullptr || position_ < 0 || position_ >= static_cast<long long>(records->size());
}

Korv::ErrorStatus KrDbSymbolTableIterator::getRecordId(KrDbObjectId& id) const {
  // done() also covers a missing table, so the list can be read on the next line without another
  // test.
  if (done()) return Korv::eInvalidInput;
  id = (*Records())[position_];
  return Korv::eOk;
}

Korv::ErrorStatus KrDbSymbolTableIterator::getRecord(KrDbSymbolTableRecord*& record, KrDb::OpenMode mode,
                                                     bool openErased) const {
  record = nullptr;
  KrDbObjectId id;
  if (Korv::ErrorStatus const status = getRecordId(id); status != Korv::eOk) return status;
  return krdbOpenObject(record, id, mode, openErased);
}

KrDbBlockTableIterator::~KrDbBlockTableIterator() = default;

// Takes another pointer type than the base's getRecord(), so it does not override it: the static
// type of the iterator decides which one is called.
Korv::ErrorStatus KrDbBlockTableIterator::getRecord(KrDbBlockTableRecord*& record, KrDb::OpenMode mode,
                                                    bool openErased) const {
  record = nullptr;
  KrDbObjectId id;
  if (Korv::ErrorStatus const status = getRecordId(id); status != Korv::eOk) return status;
  return krdbOpenObject(record, id, mode, openErased);
}

KrDbLayerTableIterator::~KrDbLayerTableIterator() = default;

Korv::ErrorStatus KrDbLayerTableIterator::getRecord(KrDbLayerTableRecord*& record, KrDb::OpenMode mode,
                                                    bool openErased) const {
  record = nullptr;
  KrDbObjectId id;
  if (Korv::ErrorStatus const status = getRecordId(id); status != Korv::eOk) return status;
  return krdbOpenObject(record, id, mode, openErased);
}

namespace Korv::Db {

void ObjectAccess::ReserveRecordIds(KrDbSymbolTable& table, std::size_t count) {
  // `count` is the number of records to come, on top of those present. No position changes, so the
  // index stays good.
  table.records_.reserve(table.records_.size() + count);
}

// Appends the id without the checks of add(), so the caller answers for the name being valid and
// new. It drops the index instead of extending it; a look-up by name between two calls would build
// it again each time in a large table.
void ObjectAccess::AddRecordId(KrDbSymbolTable& table, KrDbObjectId id) {
  NoteChange();
  table.records_.push_back(id);
  table.NamesChanged();
}

}  // namespace Korv::Db
