#include "host/db/object_table.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "host/db/change_count.h"
#include "host/db/object.h"
#include "host/db/object_access.h"
#include "host/platform/never_destroyed.h"

namespace Korv::Db {
namespace {

// Ids count up and are never reused, so the table is an array by id, in
// pages: a page whose ids are all issued is freed once none of its objects
// lives, so the table holds about a pointer per live object (a hash map
// held five words per object, and a look-up is two indexings instead of a
// probe).
constexpr unsigned kPageBits = 10;
constexpr std::uint64_t kPageSize = std::uint64_t{1} << kPageBits;

// A slot holds the object's address, or for an object its database makes
// on first ask (Defer) the database's address with the low bit set: both
// are aligned, so the bit is free. A packed deferred part (DeferPacked) has
// the next bit set too, and the rest of the slot holds what it is made
// from: its kind, whether it is erased, and how far below its own id lie
// the ids it names (zero: none).
using Slot = std::uint64_t;
static_assert(sizeof(Slot) >= sizeof(std::uintptr_t));
constexpr Slot kDeferredBit = 1;
constexpr Slot kPackedBit = 2;
constexpr Slot kErasedBit = 4;
constexpr unsigned kKindShift = 3;
constexpr Slot kKindMask = 3;
constexpr unsigned kDistanceBits = 19;
constexpr unsigned kOwnerShift = 5;
constexpr unsigned kBlockShift = kOwnerShift + kDistanceBits;
constexpr unsigned kLayerShift = kBlockShift + kDistanceBits;
static_assert(kLayerShift + kDistanceBits <= 64);
constexpr std::uint64_t kMaxDistance = (std::uint64_t{1} << kDistanceBits) - 1;

bool SlotIsDeferred(Slot slot) noexcept { return (slot & kDeferredBit) != 0; }
bool SlotIsPacked(Slot slot) noexcept { return (slot & (kDeferredBit | kPackedBit)) == (kDeferredBit | kPackedBit); }
KrDbObject* ObjectIn(Slot slot) noexcept { return SlotIsDeferred(slot) ? nullptr : reinterpret_cast<KrDbObject*>(slot); }
KrDbDatabase* DeferringDatabase(Slot slot) noexcept {
  return reinterpret_cast<KrDbDatabase*>(slot & ~kDeferredBit);
}

// Zero when `to` is null; none when it does not lie below `id` within reach.
std::optional<std::uint64_t> Distance(KrDbObjectId id, KrDbObjectId to) noexcept {
  if (to.isNull()) return 0;
  if (to.value() >= id.value() || id.value() - to.value() > kMaxDistance) return std::nullopt;
  return id.value() - to.value();
}
KrDbObjectId Below(KrDbObjectId id, Slot slot, unsigned shift) noexcept {
  std::uint64_t const distance = (slot >> shift) & kMaxDistance;
  return distance == 0 ? KrDbObjectId() : KrDbObjectId::fromValue(id.value() - distance);
}
// What a packed slot of `id` holds.
ObjectTable::Packed Unpack(KrDbObjectId id, Slot slot) noexcept {
  return ObjectTable::Packed{static_cast<ObjectTable::Packed::Kind>((slot >> kKindShift) & kKindMask),
                             Below(id, slot, kOwnerShift), Below(id, slot, kBlockShift), Below(id, slot, kLayerShift),
                             (slot & kErasedBit) != 0};
}

struct Page {
  std::array<Slot, kPageSize> slots{};
  std::size_t live = 0;  // objects and deferred ones
};

struct Table {
  std::vector<std::unique_ptr<Page>> pages;  // by id / kPageSize
  std::uint64_t last = 0;
  std::size_t size = 0;  // objects that are made

  Slot* Find(std::uint64_t id) {
    std::size_t const page = static_cast<std::size_t>(id >> kPageBits);
    if (page >= pages.size() || pages[page] == nullptr) return nullptr;
    return &pages[page]->slots[id & (kPageSize - 1)];
  }
  Slot& Make(std::uint64_t id) {
    std::size_t const page = static_cast<std::size_t>(id >> kPageBits);
    if (page >= pages.size()) pages.resize(page + 1);
    if (pages[page] == nullptr) pages[page] = std::make_unique<Page>();
    return pages[page]->slots[id & (kPageSize - 1)];
  }
  void Put(std::uint64_t id, KrDbObject* object) {
    Slot& slot = Make(id);
    if (slot != 0 && !SlotIsDeferred(slot)) return;  // the id names an object already
    if (slot == 0) ++pages[static_cast<std::size_t>(id >> kPageBits)]->live;
    slot = reinterpret_cast<Slot>(object);
    ++size;
  }
  void PutDeferred(std::uint64_t id, Slot deferred) {
    Slot& slot = Make(id);
    if (slot != 0) return;
    slot = deferred;
    ++pages[static_cast<std::size_t>(id >> kPageBits)]->live;
  }
  void Erase(std::uint64_t id) noexcept {
    Slot* const slot = Find(id);
    if (slot == nullptr || *slot == 0) return;
    if (!SlotIsDeferred(*slot)) --size;
    *slot = 0;
    std::size_t const page = static_cast<std::size_t>(id >> kPageBits);
    // A page still issuing ids stays, so that one object made and
    // destroyed over and over does not make and free a page each time.
    if (--pages[page]->live == 0 && last >= (static_cast<std::uint64_t>(page) + 1) * kPageSize - 1) {
      pages[page].reset();
    }
  }
};

// Never destroyed: a session torn down by the exit handlers still looks
// its objects up here.
Table& TheTable() {
  static Korv::Platform::NeverDestroyed<Table> table;
  return *table;
}

}  // namespace

KrDbObjectId ObjectTable::Add(KrDbObject* object) {
  NoteChange();
  Table& table = TheTable();
  KrDbObjectId const id = KrDbObjectId::fromValue(++table.last);
  table.Put(id.value(), object);
  return id;
}

KrDbObjectId ObjectTable::Reserve() { return KrDbObjectId::fromValue(++TheTable().last); }

void ObjectTable::Replace(KrDbObjectId id, KrDbObject* object) {
  NoteChange();
  if (Slot* const slot = TheTable().Find(id.value()); slot != nullptr && ObjectIn(*slot) != nullptr) {
    *slot = reinterpret_cast<Slot>(object);
  }
}

void ObjectTable::Reinstate(KrDbObjectId id, KrDbObject* object) {
  NoteChange();
  if (id.isNull() || id.value() > TheTable().last) return;
  TheTable().Put(id.value(), object);
}

void ObjectTable::Defer(KrDbObjectId id, KrDbDatabase* database) {
  if (id.isNull() || id.value() > TheTable().last || database == nullptr) return;
  TheTable().PutDeferred(id.value(), reinterpret_cast<Slot>(database) | kDeferredBit);
}

bool ObjectTable::DeferPacked(KrDbObjectId id, Packed const& part) {
  if (id.isNull() || id.value() > TheTable().last || part.owner.isNull()) return false;
  std::optional<std::uint64_t> const owner = Distance(id, part.owner);
  std::optional<std::uint64_t> const block = Distance(id, part.block);
  std::optional<std::uint64_t> const layer = Distance(id, part.layer);
  if (!owner || !block || !layer) return false;
  Slot const slot = kDeferredBit | kPackedBit | (part.erased ? kErasedBit : 0) |
                    (static_cast<Slot>(part.kind) << kKindShift) | (*owner << kOwnerShift) | (*block << kBlockShift) |
                    (*layer << kLayerShift);
  TheTable().PutDeferred(id.value(), slot);
  return true;
}

std::optional<ObjectTable::Packed> ObjectTable::PackedAt(KrDbObjectId id) noexcept {
  Slot const* const slot = id.isNull() ? nullptr : TheTable().Find(id.value());
  if (slot == nullptr || !SlotIsPacked(*slot)) return std::nullopt;
  return Unpack(id, *slot);
}

bool ObjectTable::IsDeferred(KrDbObjectId id) noexcept {
  Slot const* const slot = id.isNull() ? nullptr : TheTable().Find(id.value());
  return slot != nullptr && SlotIsDeferred(*slot);
}

void ObjectTable::Remove(KrDbObjectId id) noexcept {
  NoteChange();
  TheTable().Erase(id.value());
}

KrDbObject* ObjectTable::Find(KrDbObjectId id) noexcept {
  if (id.isNull()) return nullptr;
  Slot* slot = TheTable().Find(id.value());
  if (slot == nullptr) return nullptr;
  if (SlotIsDeferred(*slot)) [[unlikely]] {
    // Made now, under its id; when there is no memory for it, the id
    // answers as a stale one does and stays deferred for the next ask.
    try {
      if (SlotIsPacked(*slot)) {
        ObjectAccess::MakePacked(id, Unpack(id, *slot));
      } else {
        ObjectAccess::MakeDeferred(*DeferringDatabase(*slot), id);
      }
    } catch (std::bad_alloc const&) {
      return nullptr;
    }
    slot = TheTable().Find(id.value());
    return slot == nullptr ? nullptr : ObjectIn(*slot);
  }
  return reinterpret_cast<KrDbObject*>(*slot);
}

std::size_t ObjectTable::Size() noexcept { return TheTable().size; }

void ObjectTable::ForEachImpl(void (*call)(void*, KrDbObject*), void* context) {
  for (auto const& page : TheTable().pages) {
    if (page == nullptr) continue;
    for (Slot const slot : page->slots) {
      if (KrDbObject* const object = ObjectIn(slot)) call(context, object);
    }
  }
}

}  // namespace Korv::Db

namespace KrDb {

bool isValid(KrDbObjectId id) noexcept { return Korv::Db::ObjectTable::Find(id) != nullptr; }

KrDbDatabase* databaseOf(KrDbObjectId id) noexcept {
  KrDbObject const* const object = Korv::Db::ObjectTable::Find(id);
  return object == nullptr ? nullptr : object->database();
}

bool isErased(KrDbObjectId id) noexcept {
  if (id.isNull()) return false;
  KrDbObject const* const object = Korv::Db::ObjectTable::Find(id);
  return object == nullptr || object->isErased();
}

bool isEffectivelyErased(KrDbObjectId id) noexcept {
  if (id.isNull()) return false;
  // Owner chains are short (entity, block, table); the bound guards against
  // an owner cycle made by hand.
  for (int depth = 0; depth < 64 && !id.isNull(); ++depth) {
    KrDbObject const* const object = Korv::Db::ObjectTable::Find(id);
    if (object == nullptr || object->isErased()) return true;
    id = object->ownerId();
  }
  return false;
}

KrRxClass* objectClass(KrDbObjectId id) noexcept {
  KrDbObject const* const object = Korv::Db::ObjectTable::Find(id);
  return object == nullptr ? nullptr : object->isA();
}

}  // namespace KrDb

bool KrDbObjectId::isValid() const noexcept { return KrDb::isValid(*this); }
bool KrDbObjectId::isErased() const noexcept { return KrDb::isErased(*this); }
bool KrDbObjectId::isEffectivelyErased() const noexcept { return KrDb::isEffectivelyErased(*this); }
KrDbDatabase* KrDbObjectId::database() const noexcept { return KrDb::databaseOf(*this); }
KrRxClass* KrDbObjectId::objectClass() const noexcept { return KrDb::objectClass(*this); }
