/*
 * Keeps two lists for a block, the entities lying in it and the block references inserting it,
 * along with what an attached drawing's block carries. The entity list is filed, except to a
 * drawing file; the insertion list is not, and lies in a part made on first need. Appending an
 * entity runs its checks first, then adopts and lists it and, for a block reference, enters it
 * with the block it inserts. Walking down the entity lists tells what a block contains; walking up
 * the insertion lists tells where it is used.
 */
#include "host/db/block_table_record.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "host/db/attached_drawings.h"
#include "host/db/block_reference.h"
#include "host/db/database.h"
#include "host/db/dwg_filer.h"
#include "host/db/layer_table_record.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"
#include "host/platform/path_mapping.h"
#include "host/util/order.h"

KORV_RX_DEFINE_MEMBERS(KrDbBlockTableRecord, KrDbSymbolTableRecord, 0, 0, Korv::Rx::Construct<KrDbBlockTableRecord>,
                       L"BLOCK_RECORD")

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectTable;

namespace {

// The filer has a signed 64-bit field for ids. The casts keep the bits, so FromFiled(ToFiled(id))
// is the same id.
std::int64_t ToFiled(KrDbObjectId id) { return static_cast<std::int64_t>(id.value()); }
KrDbObjectId FromFiled(std::int64_t value) { return KrDbObjectId::fromValue(static_cast<std::uint64_t>(value)); }

}  // namespace

namespace Korv::Db {

// Each block is walked once, so shared and cyclic insertions end.
bool BlockContains(KrDbObjectId block, KrDbObjectId target) {
  std::unordered_set<std::uint64_t> seen;
  std::vector<KrDbObjectId> pending{block};
  while (!pending.empty()) {
    KrDbObjectId const current = pending.back();
    pending.pop_back();
    // Asked before the seen check and before any lookup, so a block contains itself:
    // BlockContains(A, A) is true, and that is how inserting a block into itself is refused.
    if (current == target) return true;
    if (!seen.insert(current.value()).second) continue;
    auto const* const record = KrDbBlockTableRecord::cast(ObjectTable::Find(current));
    if (record == nullptr) continue;
    // Erased references are followed too, since isErased is not asked here. A cycle that bringing
    // one back would close is found as well.
    for (KrDbObjectId const entityId : record->entityIds()) {
      if (auto const* const reference = KrDbBlockReference::cast(ObjectTable::Find(entityId))) {
        pending.push_back(reference->blockTableRecord());
      }
    }
  }
  return false;
}

// Only lists the id: nothing is adopted, checked or recorded. For a block reference the caller
// must also call AddInsertion on the block it inserts, or isReferenced and getBlockReferenceIds
// miss it.
void ObjectAccess::AddEntityId(KrDbBlockTableRecord& block, KrDbObjectId id) { block.entities_.push_back(id); }
void ObjectAccess::AddInsertion(KrDbBlockTableRecord& block, KrDbObjectId reference) {
  block.Part().references.push_back(reference);
}
// `count` is how many more ids are coming, not the total: with 10 listed and 5 to come, room for
// 15 is asked for.
void ObjectAccess::ReserveEntityIds(KrDbBlockTableRecord& block, std::size_t count) {
  block.entities_.reserve(block.entities_.size() + count);
}

}  // namespace Korv::Db

KrDbBlockTableRecord::~KrDbBlockTableRecord() = default;

namespace {
std::wstring const kNoPath;
}  // namespace

std::wstring const& KrDbBlockTableRecord::pathName() const noexcept {
  return isFromExternalReference() ? *reference_->path : kNoPath;
}

// A part may exist with a null path, made just to list insertions, so this yields null both with
// and without a part.
std::shared_ptr<std::wstring const> const& KrDbBlockTableRecord::sharedPathName() const noexcept {
  static std::shared_ptr<std::wstring const> const none;
  return reference_ != nullptr ? reference_->path : none;
}

// For writers; readers test reference_ instead, so that asking a plain block makes nothing. Having
// a part does not make a block a reference's: isFromExternalReference also wants a path.
KrDbBlockTableRecord::ReferencePart& KrDbBlockTableRecord::Part() {
  if (reference_ == nullptr) reference_ = std::make_unique<ReferencePart>();
  return *reference_;
}

std::vector<KrDbObjectId> const& KrDbBlockTableRecord::References() const noexcept {
  static std::vector<KrDbObjectId> const none;
  return reference_ != nullptr ? reference_->references : none;
}

// An empty path drops just the text: the part stays, with its flags, its status and the list of
// insertions, which an ordinary block needs too. An unchanged path keeps the text already shared,
// so holders of sharedPathName go on sharing one.
void KrDbBlockTableRecord::TakePath(std::wstring path) {
  if (path.empty()) {
    if (reference_ != nullptr) reference_->path.reset();
  } else if (reference_ == nullptr || reference_->path == nullptr || *reference_->path != path) {
    Part().path = std::make_shared<std::wstring const>(std::move(path));
  }
}

// The pointer is lent from the record's own text; a caller that needs it beyond the next change of
// path must copy it.
Korv::ErrorStatus KrDbBlockTableRecord::pathName(const wchar_t*& path) const {
  assertReadEnabled();
  path = pathName().c_str();
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockTableRecord::setPathName(const wchar_t* path) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  std::wstring value = path == nullptr ? std::wstring() : std::wstring(path);
  // Saved with the drawing, the path must read back.
  if (!IsValidPathName(value)) return Korv::eInvalidInput;
  // Comes after the refusals, so a bad path leaves the record untouched, and before TakePath,
  // while the earlier state is still in place.
  assertWriteEnabled();
  TakePath(std::move(value));
  return Korv::eOk;
}

bool KrDbBlockTableRecord::IsValidPathName(std::wstring_view path) noexcept {
  // A path of exactly kMaxPathLength characters passes, and so does an empty one, which
  // setPathName needs to turn the block back into an ordinary one.
  return path.size() <= Korv::Platform::kMaxPathLength &&
         std::none_of(path.begin(), path.end(), [](wchar_t c) { return c < 0x20 || c == 0x7f; });
}

bool KrDbBlockTableRecord::isLayout() const {
  std::wstring const& own = name();
  // The model space name must match whole. For paper space just the first twelve characters count,
  // so names that differ only after the twelfth are treated alike; substr takes a shorter name as
  // it is.
  return Util::Order(own, KrDbDatabase::kModelSpace, Util::kOrdinalOrder, Util::kIgnoreCase) == 0 ||
         Util::Order(own.substr(0, 12), KrDbDatabase::kPaperSpace, Util::kOrdinalOrder, Util::kIgnoreCase) == 0;
}

KrDb::XrefStatus KrDbBlockTableRecord::xrefStatus() const noexcept {
  // A part made only for insertions has the default status kUnresolved. Testing for a path first
  // keeps such a block from passing for an unresolved reference.
  return isFromExternalReference() ? reference_->status : KrDb::kNotAnXref;
}

KrDbDatabase* KrDbBlockTableRecord::xrefDatabase(bool includeUnresolved) const noexcept {
  if (!isFromExternalReference()) return nullptr;
  if (!includeUnresolved && reference_->status != KrDb::kResolved) return nullptr;
  // Only a database its host drawing still holds: a block erased, or taken
  // out by undo and kept for redo, is not seen again by the loader and may
  // outlive what it pointed at.
  KrDbDatabase* const loaded = reference_->xrefDatabase;
  // Tested before AttachedDrawingsOf, which may make the set on first use: a record with nothing
  // loaded does not cause one to be made.
  if (loaded == nullptr) return nullptr;
  Korv::Db::AttachedDrawings const* const set = Korv::Db::AttachedDrawingsOf(database());
  // There is no set while the host drops its references, and the answer is then null.
  return set != nullptr && set->Holds(loaded) ? loaded : nullptr;
}

Korv::ErrorStatus KrDbBlockTableRecord::setIsOverlay(bool overlay) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  assertWriteEnabled();
  // A part is made only to hold something other than the default. False on a block without a part
  // already reads as false, so nothing is stored; an existing part takes either value. The three
  // setters below follow the same rule with their own defaults.
  if (overlay || reference_ != nullptr) Part().overlay = overlay;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockTableRecord::setIsUnloaded(bool unloaded) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  assertWriteEnabled();
  if (unloaded || reference_ != nullptr) Part().unloaded = unloaded;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockTableRecord::setXrefStatus(KrDb::XrefStatus status) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  assertWriteEnabled();
  if (status != KrDb::kUnresolved || reference_ != nullptr) Part().status = status;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockTableRecord::setXrefDatabase(KrDbDatabase* database) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  assertWriteEnabled(false, true);
  // dwgOutFields does not write this pointer, so reading a filed state back leaves it as it is.
  if (database != nullptr || reference_ != nullptr) Part().xrefDatabase = database;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockTableRecord::appendKrDbEntity(KrDbEntity* entity) {
  KrDbObjectId id;
  return appendKrDbEntity(id, entity);
}

// Every refusal comes before Adopt, so on failure the entity is unchanged and still the caller's.
// From Adopt on, the database owns it.
Korv::ErrorStatus KrDbBlockTableRecord::appendKrDbEntity(KrDbObjectId& id, KrDbEntity* entity) {
  if (entity == nullptr) return Korv::eNullObjectPointer;
  if (!entity->isNewObject()) return Korv::eAlreadyInDb;
  // Must precede the uses of database() below: a block that is itself new lies in no database yet.
  if (isNewObject()) return Korv::eNoDatabase;
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  KrDbObjectId layer = entity->layerId();
  if (layer.isNull()) {
    // An entity given no layer goes on layer "0" of this block's database.
    layer = database()->layerZeroId();
  } else if (KrDb::databaseOf(layer) != database()) {
    return Korv::eWrongDatabase;
  }
  auto* const reference = KrDbBlockReference::cast(entity);
  if (reference != nullptr) {
    KrDbObjectId const block = reference->blockTableRecord();
    if (block.isNull()) return Korv::eNullObjectId;
    if (KrDbBlockTableRecord::cast(ObjectTable::Find(block)) == nullptr) return Korv::eNotThatKindOfClass;
    if (KrDb::databaseOf(block) != database()) return Korv::eWrongDatabase;
    // With this block A, and B holding a reference to A, appending a reference to B walks B, then
    // A, and is refused. Otherwise following the insertions of A would lead back to A.
    if (Korv::Db::BlockContains(block, objectId())) return Korv::eSelfReference;
  }
  assertWriteEnabled();
  // The entity is not open for write until Adopt opens it, so access is lent for this one call.
  ObjectAccess::WithWriteAccess(*entity, [&] { entity->setLayer(layer); });
  id = ObjectAccess::Adopt(*database(), entity, objectId(), true);
  entities_.push_back(id);
  // The null old block means there is no earlier insertion to take back; the new block's list just
  // gains this id.
  if (reference != nullptr) ObjectAccess::Retarget(*reference, KrDbObjectId(), reference->blockTableRecord());
  // Last, because it tells the database's reactors: they find the entity already listed in its
  // block and its insertion known.
  ObjectAccess::Appended(*entity);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockTableRecord::getBlockReferenceIds(KrDbObjectIdArray& ids, bool directOnly,
                                                             bool /*forceValidity*/) const {
  assertReadEnabled();
  ids.clear();
  std::unordered_set<std::uint64_t> seenReferences;
  // This block counts as seen from the start, so a chain of insertions leading back to it does not
  // walk it again.
  std::unordered_set<std::uint64_t> seenBlocks{objectId().value()};
  std::vector<KrDbBlockTableRecord const*> pending{this};
  while (!pending.empty()) {
    KrDbBlockTableRecord const* const block = pending.back();
    pending.pop_back();
    for (KrDbObjectId const referenceId : block->References()) {
      KrDbObject const* const reference = ObjectTable::Find(referenceId);
      if (reference == nullptr || reference->isErased()) continue;
      if (seenReferences.insert(referenceId.value()).second) ids.push_back(referenceId);
      if (directOnly) continue;
      // The block the reference lies in brings this one along wherever it is inserted. If r1 in B
      // inserts this block and r2 in A inserts B, directOnly gives r1 alone; otherwise the walk
      // goes on to B and adds r2.
      auto const* const owner = KrDbBlockTableRecord::cast(ObjectTable::Find(reference->ownerId()));
      if (owner != nullptr && seenBlocks.insert(owner->objectId().value()).second) pending.push_back(owner);
    }
  }
  return Korv::eOk;
}

bool KrDbBlockTableRecord::isReferenced() const noexcept {
  for (KrDbObjectId const referenceId : References()) {
    // A reference not made yet is answered for from what it will be made
    // from: the loader asks this of every reference's block of every drawing.
    KrDbObjectId ownerId;
    if (std::optional<ObjectTable::Packed> const deferred = ObjectTable::PackedAt(referenceId)) {
      if (deferred->erased) continue;
      ownerId = deferred->owner;
    } else {
      KrDbObject const* const reference = ObjectTable::Find(referenceId);
      if (reference == nullptr || reference->isErased()) continue;
      ownerId = reference->ownerId();
    }
    // Just the immediate owner is asked. A reference lying in block B counts while B is not
    // erased, even when nothing inserts B.
    KrDbObject const* const owner = ObjectTable::Find(ownerId);
    if (owner != nullptr && !owner->isErased()) return true;
  }
  return false;
}

Korv::ErrorStatus KrDbBlockTableRecord::getErasedBlockReferenceIds(KrDbObjectIdArray& ids) const {
  assertReadEnabled();
  ids.clear();
  // Erased references stay in the insertion list, which is what lets them be found here.
  for (KrDbObjectId const referenceId : References()) {
    KrDbObject const* const reference = ObjectTable::Find(referenceId);
    if (reference != nullptr && reference->isErased()) ids.push_back(referenceId);
  }
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockTableRecord::newIterator(KrDbBlockTableRecordIterator*& iterator, bool atBeginning,
                                                    bool skipErased) const {
  assertReadEnabled();
  iterator = new KrDbBlockTableRecordIterator(objectId());
  // Started here, so the caller can read the first entity without calling start itself.
  iterator->start(atBeginning, skipErased);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockTableRecord::dwgInFields(KrDbDwgFiler* filer) {
  if (Korv::ErrorStatus const status = KrDbSymbolTableRecord::dwgInFields(filer); status != Korv::eOk) {
    return status;
  }
  // Read into locals and applied after the status check, so a read that fails among these fields
  // leaves the path, flags and status as they were.
  std::wstring path;
  bool overlay = false;
  bool unloaded = false;
  std::int32_t status = 0;
  filer->readWideString(&path);
  filer->readBool(&overlay);
  filer->readBool(&unloaded);
  filer->readInt32(&status);
  if (filer->filerStatus() != Korv::eOk) return filer->filerStatus();
  TakePath(std::move(path));
  auto const xrefStatus = static_cast<KrDb::XrefStatus>(status);
  // A block with nothing but defaults gets no part. An existing part takes the defaults too, or
  // flags from before the read would linger; its insertion list and loaded database are not filed
  // and stay.
  if (overlay || unloaded || xrefStatus != KrDb::kUnresolved || reference_ != nullptr) {
    ReferencePart& part = Part();
    part.overlay = overlay;
    part.unloaded = unloaded;
    part.status = xrefStatus;
  }
  // The file filer stops here, in dwgOutFields as well; the two must read and write the same
  // fields in the same order.
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  std::int32_t count = 0;
  if (filer->readInt32(&count) != Korv::eOk || count < 0) return filer->filerStatus();
  // Gathered aside and moved in whole: if the third of five ids cannot be read, the old list
  // remains.
  std::vector<KrDbObjectId> entities;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int64_t value = 0;
    if (filer->readInt64(&value) != Korv::eOk) return filer->filerStatus();
    entities.push_back(FromFiled(value));
  }
  entities_ = std::move(entities);
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbBlockTableRecord::dwgOutFields(KrDbDwgFiler* filer) const {
  if (Korv::ErrorStatus const status = KrDbSymbolTableRecord::dwgOutFields(filer); status != Korv::eOk) {
    return status;
  }
  filer->writeWideString(pathName());
  filer->writeBool(reference_ != nullptr && reference_->overlay);
  filer->writeBool(isUnloaded());
  // The stored status, not xrefStatus(): that gives kNotAnXref for a block without a path, and
  // reading this back would make a part for every ordinary block.
  filer->writeInt32(static_cast<std::int32_t>(reference_ != nullptr ? reference_->status : KrDb::kUnresolved));
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  filer->writeInt32(static_cast<std::int32_t>(entities_.size()));
  for (KrDbObjectId const id : entities_) filer->writeInt64(ToFiled(id));
  return filer->filerStatus();
}

// Entity iteration.

KrDbBlockTableRecordIterator::~KrDbBlockTableRecordIterator() = default;

// Looked up afresh on each call, so the walk ends, instead of using a stale list, once the id no
// longer finds a block.
std::vector<KrDbObjectId> const* KrDbBlockTableRecordIterator::Entities() const {
  auto const* const block = KrDbBlockTableRecord::cast(ObjectTable::Find(block_));
  return block == nullptr ? nullptr : &block->entityIds();
}

// Starts with the current position and stops at an entity that is not erased or just past either
// end. With the first and third of three erased, start lands on 1, and the next step goes through
// 2 to 3, which is done.
void KrDbBlockTableRecordIterator::Skip(bool forward, bool skipErased) {
  auto const* const entities = Entities();
  if (entities == nullptr) return;
  auto const size = static_cast<long long>(entities->size());
  while (skipErased && position_ >= 0 && position_ < size && KrDb::isErased((*entities)[position_])) {
    position_ += forward ? 1 : -1;
  }
}

void KrDbBlockTableRecordIterator::start(bool atBeginning, bool skipErased) {
  auto const* const entities = Entities();
  // Backwards over an empty block this gives 0 - 1 = -1, which done() takes as the end; the
  // position is signed for that.
  position_ = atBeginning || entities == nullptr ? 0 : static_cast<long long>(entities->size()) - 1;
  Skip(atBeginning, skipErased);
}

void KrDbBlockTableRecordIterator::step(bool forward, bool skipErased) {
  // A walk that has run off either end stays there: stepping the other way does not bring it back,
  // start does.
  if (done()) return;
  position_ += forward ? 1 : -1;
  Skip(forward, skipErased);
}

bool KrDbBlockTableRecordIterator::done() const {
  auto const* const entities = Entities();
  // Measured against the list as it is now, so an entity appended during a forward walk is still
  // reached.
  return entities == nullptr || position_ < 0 || position_ >= static_cast<long long>(entities->size());
}

Korv::ErrorStatus KrDbBlockTableRecordIterator::getEntityId(KrDbObjectId& id) const {
  if (done()) return Korv::eInvalidInput;
  id = (*Entities())[position_];
  return Korv::eOk;
}

Korv::ErrorStatus KrDbBlockTableRecordIterator::getEntity(KrDbEntity*& entity, KrDb::OpenMode mode,
                                                          bool openErased) const {
  // Cleared first, so a caller that gets an error from getEntityId is left with null and not an
  // old pointer.
  entity = nullptr;
  KrDbObjectId id;
  if (Korv::ErrorStatus const status = getEntityId(id); status != Korv::eOk) return status;
  return krdbOpenObject(entity, id, mode, openErased);
}
