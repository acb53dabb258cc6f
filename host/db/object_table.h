#pragma once

// The process-wide id table: every id a database ever issued maps to its
// object while the object lives in a database. Ids count up from 1 and are
// never reused, so an id whose object is gone (destroyed with its database,
// or taken back by undo and kept for redo) is simply not in the table: a
// stale id is detected, never followed to freed memory. Redo of an append
// puts its object back under the same id. Look-up is a hash-table probe,
// constant time.
//
// The queries below answer for any id, stale or null ones included.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/db/object_id.h"
#include "host/export.h"

class KrDbDatabase;
class KrDbObject;
class KrRxClass;

namespace KrDb {

// True when the id names a live object.
KORV_HOST_API bool isValid(KrDbObjectId id) noexcept;
// The object's database; null for a null or stale id.
KORV_HOST_API KrDbDatabase* databaseOf(KrDbObjectId id) noexcept;
// True when the object is erased. False for a null id; true for a stale one
// (its object is gone, which is more than erased).
KORV_HOST_API bool isErased(KrDbObjectId id) noexcept;
// True when the object or one of its owners is erased (an entity in an
// erased block definition), or the id is stale.
KORV_HOST_API bool isEffectivelyErased(KrDbObjectId id) noexcept;
// The object's class; null for a null or stale id.
KORV_HOST_API KrRxClass* objectClass(KrDbObjectId id) noexcept;

}  // namespace KrDb

namespace Korv::Db {

// The table itself; host-internal (exported for the host's tests).
class KORV_HOST_API ObjectTable {
 public:
  // Issues the next id for the object.
  static KrDbObjectId Add(KrDbObject* object);
  // Issues an id that names no object yet: a drawing file being read gives
  // the objects that other objects refer to their ids before it makes them.
  // An id reserved and never used stays unused (ids are never reused).
  static KrDbObjectId Reserve();
  // The object takes the place of the one the id named (zombies).
  static void Replace(KrDbObjectId id, KrDbObject* object);
  static void Remove(KrDbObjectId id) noexcept;
  // The object comes back under the id it had (redo of an append), or takes
  // a reserved id; the id was issued before and is not in the table now.
  static void Reinstate(KrDbObjectId id, KrDbObject* object);
  // A reserved id whose object its database makes when the id is first
  // looked up (ObjectAccess::MakeDeferred): a reference database's parts
  // that nobody may ever ask for cost a slot until then. Removing the id
  // ends the deferral.
  static void Defer(KrDbObjectId id, KrDbDatabase* database);
  // A part of a drawing read as a reference that the reader can make again
  // from a few facts: a plain entity or block reference, or an empty model
  // or paper space block. It is made when its id is first looked up
  // (ObjectAccess::MakePacked), and until then costs its slot alone: what
  // it is made from is packed into the slot. The ids it names were issued
  // before its own.
  struct Packed {
    enum class Kind : std::uint8_t { kEntity, kBlockReference, kModelSpace, kPaperSpace };
    Kind kind = Kind::kEntity;
    KrDbObjectId owner;  // its block; for a space, the block table
    KrDbObjectId block;  // the block a block reference inserts
    KrDbObjectId layer;  // an entity's layer
    bool erased = false;
  };
  // Defers a reserved id; false, and nothing changed, when the ids it names
  // lie too far below its own to be packed (it is made now instead).
  static bool DeferPacked(KrDbObjectId id, Packed const& part);
  // What a packed deferred id will be made from; none for any other id.
  static std::optional<Packed> PackedAt(KrDbObjectId id) noexcept;
  static bool IsDeferred(KrDbObjectId id) noexcept;
  // Null for a null or stale id. A deferred object is made first (null
  // when there is no memory for it).
  static KrDbObject* Find(KrDbObjectId id) noexcept;
  static std::size_t Size() noexcept;
  // Calls fn(object) for each live object (in no particular order), deferred
  // ones not made. fn must not add or remove objects.
  template <typename Fn>
  static void ForEach(Fn&& fn);

 private:
  static void ForEachImpl(void (*call)(void*, KrDbObject*), void* context);
};

template <typename Fn>
void ObjectTable::ForEach(Fn&& fn) {
  ForEachImpl([](void* context, KrDbObject* object) { (*static_cast<Fn*>(context))(object); }, &fn);
}

}  // namespace Korv::Db
