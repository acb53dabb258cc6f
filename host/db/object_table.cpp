#include "host/db/object_table.h"

#include <array>
#include <memory>
#include <vector>

#include "host/db/change_count.h"
#include "host/db/object.h"

namespace Korv::Db {
namespace {

// Ids count up and are never reused, so the table is an array by id, in
// pages: a page whose ids are all issued is freed once none of its objects
// lives, so the table holds about a pointer per live object (a hash map
// held five words per object, and a look-up is two indexings instead of a
// probe).
constexpr unsigned kPageBits = 10;
constexpr std::uint64_t kPageSize = std::uint64_t{1} << kPageBits;

struct Page {
  std::array<KrDbObject*, kPageSize> slots{};
  std::size_t live = 0;
};

struct Table {
  std::vector<std::unique_ptr<Page>> pages;  // by id / kPageSize
  std::uint64_t last = 0;
  std::size_t size = 0;

  KrDbObject** Slot(std::uint64_t id) {
    std::size_t const page = static_cast<std::size_t>(id >> kPageBits);
    if (page >= pages.size() || pages[page] == nullptr) return nullptr;
    return &pages[page]->slots[id & (kPageSize - 1)];
  }
  void Put(std::uint64_t id, KrDbObject* object) {
    std::size_t const page = static_cast<std::size_t>(id >> kPageBits);
    if (page >= pages.size()) pages.resize(page + 1);
    if (pages[page] == nullptr) pages[page] = std::make_unique<Page>();
    KrDbObject*& slot = pages[page]->slots[id & (kPageSize - 1)];
    if (slot != nullptr) return;  // the id names an object already
    slot = object;
    ++pages[page]->live;
    ++size;
  }
  void Erase(std::uint64_t id) noexcept {
    KrDbObject** const slot = Slot(id);
    if (slot == nullptr || *slot == nullptr) return;
    *slot = nullptr;
    --size;
    std::size_t const page = static_cast<std::size_t>(id >> kPageBits);
    // A page still issuing ids stays, so that one object made and
    // destroyed over and over does not make and free a page each time.
    if (--pages[page]->live == 0 && last >= (static_cast<std::uint64_t>(page) + 1) * kPageSize - 1) {
      pages[page].reset();
    }
  }
};

Table& TheTable() {
  static Table table;
  return table;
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
  if (KrDbObject** const slot = TheTable().Slot(id.value()); slot != nullptr && *slot != nullptr) *slot = object;
}

void ObjectTable::Reinstate(KrDbObjectId id, KrDbObject* object) {
  NoteChange();
  if (id.isNull() || id.value() > TheTable().last) return;
  TheTable().Put(id.value(), object);
}

void ObjectTable::Remove(KrDbObjectId id) noexcept {
  NoteChange();
  TheTable().Erase(id.value());
}

KrDbObject* ObjectTable::Find(KrDbObjectId id) noexcept {
  if (id.isNull()) return nullptr;
  KrDbObject** const slot = TheTable().Slot(id.value());
  return slot == nullptr ? nullptr : *slot;
}

std::size_t ObjectTable::Size() noexcept { return TheTable().size; }

void ObjectTable::ForEachImpl(void (*call)(void*, KrDbObject*), void* context) {
  for (auto const& page : TheTable().pages) {
    if (page == nullptr) continue;
    for (KrDbObject* const object : page->slots) {
      if (object != nullptr) call(context, object);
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
