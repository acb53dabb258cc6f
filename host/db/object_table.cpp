#include "host/db/object_table.h"

#include <unordered_map>

#include "host/db/object.h"

namespace Korv::Db {
namespace {

struct Table {
  std::unordered_map<std::uint64_t, KrDbObject*> objects;
  std::uint64_t last = 0;
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

KrDbObjectId ObjectTable::Add(KrDbObject* object) {
  Table& table = TheTable();
  KrDbObjectId const id = KrDbObjectId::fromValue(++table.last);
  table.objects.emplace(id.value(), object);
  return id;
}

KrDbObjectId ObjectTable::Reserve() { return KrDbObjectId::fromValue(++TheTable().last); }

void ObjectTable::Replace(KrDbObjectId id, KrDbObject* object) {
  auto const found = TheTable().objects.find(id.value());
  if (found != TheTable().objects.end()) found->second = object;
}

void ObjectTable::Reinstate(KrDbObjectId id, KrDbObject* object) {
  if (id.isNull() || id.value() > TheTable().last) return;
  TheTable().objects.emplace(id.value(), object);
}

void ObjectTable::Remove(KrDbObjectId id) noexcept { TheTable().objects.erase(id.value()); }

KrDbObject* ObjectTable::Find(KrDbObjectId id) noexcept {
  if (id.isNull()) return nullptr;
  auto const& objects = TheTable().objects;
  auto const found = objects.find(id.value());
  return found == objects.end() ? nullptr : found->second;
}

std::size_t ObjectTable::Size() noexcept { return TheTable().objects.size(); }

void ObjectTable::ForEachImpl(void (*call)(void*, KrDbObject*), void* context) {
  for (auto const& entry : TheTable().objects) call(context, entry.second);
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
