#pragma once

// Host-internal: what the parts of the object model do to each other's
// state (appending, notifying, recording and putting back states). Not
// exported and not for modules.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/db/dwg_filer.h"
#include "host/db/object.h"
#include "host/db/object_table.h"

class KrDbDatabase;
class KrDbDatabaseReactor;
class KrDbObjectReactor;
class KrDbSymbolTable;
class KrDbBlockTableRecord;
class KrDbDictionary;
class KrDbEntity;
class KrRxClass;

namespace Korv::Db {

// A recorded state: an object's state before its first change in an undo
// group or transaction, or the mark that it was appended in one.
struct ObjectState {
  enum class Kind { kChanged, kAppended };
  Kind kind = Kind::kChanged;
  KrDbObjectId id;
  // What the object filed for the undo filer (kChanged only).
  std::shared_ptr<KrDbMemoryFiler> items;
  bool erased = false;
};

// An object whose append undo took back, kept out of its database for redo
// (host/db/undo_controller.h): not in the id table, not in its database's
// objects, not in its owner's list. `place` is where it stood in that list,
// and `key` its key when the owner is a dictionary, so that redo puts it
// back where it was. Destroying a KeptObject that still holds its object
// destroys the object as ObjectAccess::DestroyKept does (goodbye first).
struct KeptObject {
  KeptObject() = default;
  KeptObject(KeptObject&&) noexcept = default;
  KeptObject& operator=(KeptObject&& other) noexcept;
  ~KeptObject();

  std::unique_ptr<KrDbObject> object;
  std::size_t place = 0;
  std::wstring key;
};

// True when `block`, through the block references it holds at any depth,
// contains `target` (or is it).
bool BlockContains(KrDbObjectId block, KrDbObjectId target);

struct ObjectAccess {
  // The database's list of the objects it owns: it takes one, gives one
  // back (null when it does not hold it), puts one in the place of another.
  static void Own(KrDbDatabase& database, std::unique_ptr<KrDbObject> object);
  static std::unique_ptr<KrDbObject> Disown(KrDbDatabase& database, KrDbObject& object);
  static void ReplaceOwned(KrDbDatabase& database, KrDbObject& object, std::unique_ptr<KrDbObject> by);
  // Adopt under an id reserved with ObjectTable::Reserve(), closed (a
  // drawing being read); a null id issues a new one, as Adopt does.
  static KrDbObjectId AdoptAs(KrDbDatabase& database, KrDbObject* object, KrDbObjectId owner, KrDbObjectId id);
  // Sets the persistent reactor list as read from a drawing file.
  static void SetPersistentReactors(KrDbObject& object, KrDbObjectIdArray reactors);
  // Gives the object an id in `database` under `owner`, and the database
  // takes it. With openForWrite it is left open for write, as appends leave
  // it; else closed (a drawing being read).
  static KrDbObjectId Adopt(KrDbDatabase& database, KrDbObject* object, KrDbObjectId owner, bool openForWrite);
  // After an append: tells the database reactors, records the append for
  // undo and the active transactions, marks the database modified.
  static void Appended(KrDbObject& object);
  // Takes an append back for good (a transaction's abort, a failed
  // command's roll-back): tells the reactors, detaches the object from its
  // owner and from the blocks it inserts, and destroys it.
  static void UnAppend(KrDbObject& object);
  // Takes an append back for undo: tells the database reactors
  // objectUnAppended, detaches the object as UnAppend does and keeps it out
  // of the database. The object must not be open.
  static KeptObject TakeOut(KrDbObject& object);
  // Redo of an append: the kept object comes back under its id, into its
  // owner's list (unless the owner's restored state holds it already) and
  // the references list of the block it inserts; the database reactors hear
  // objectReAppended.
  static void PutBack(KeptObject kept);
  // Destroys a kept object: its reactors hear goodbye first.
  static void DestroyKept(KeptObject& kept) noexcept;
  // A class is going away: every redo record that keeps an object of it is
  // dropped while the class's code is still there.
  static void ForgetKeptOfClass(KrRxClass const* cls) noexcept;
  // Puts a recorded state back (isUndoing() meanwhile), whatever the
  // object's open state, and tells the reactors.
  static void Restore(KrDbObject& object, ObjectState const& state, bool tellModified = true);
  // Ends a write open without reporting a change: the reactors hear
  // "cancelled" (an aborted transaction's objects). Other opens are closed.
  static void CloseCancelled(KrDbObject& object);
  // Records a state for undo (when recording, and not undoing) and for the
  // innermost active transaction; each object once per group and
  // transaction.
  static void Record(KrDbDatabase& database, ObjectState const& state);
  // The object's state now, for undo.
  static ObjectState Capture(KrDbObject const& object);

  static void NotifyObject(KrDbObject& object, std::function<void(KrDbObjectReactor*)> const& transient,
                           std::function<void(KrDbObject*)> const& persistent);
  static void NotifyDatabase(KrDbDatabase& database, std::function<void(KrDbDatabaseReactor*)> const& call);
  static void MarkModified(KrDbDatabase& database) noexcept;

  // Opens without the class test.
  static Korv::ErrorStatus Open(KrDbObject& object, KrDb::OpenMode mode, bool openErased);

  // Block reference bookkeeping: the reference now inserts `block` (null:
  // none); the old and new blocks' lists follow.
  static void Retarget(KrDbObject& reference, KrDbObjectId oldBlock, KrDbObjectId newBlock);

  // The container side of ownership: removes `child` from whatever list of
  // its owner holds it.
  static void DetachFromOwner(KrDbObject& child);

  // Adds a record id to a table's list directly (drawings being built).
  static void AddRecordId(KrDbSymbolTable& table, KrDbObjectId id);
  static void ReserveRecordIds(KrDbSymbolTable& table, std::size_t count);
  static void AddEntityId(KrDbBlockTableRecord& block, KrDbObjectId id);
  static void ReserveEntityIds(KrDbBlockTableRecord& block, std::size_t count);
  static void AddDictionaryEntry(KrDbDictionary& dictionary, std::wstring const& key, KrDbObjectId id);
  // The tables and the dictionary of a database just built.
  static void SetRoots(KrDbDatabase& database, KrDbObjectId blocks, KrDbObjectId layers, KrDbObjectId named);
  // A drawing being built with just the default layer: its layer table and
  // layer "0" get ids now (answered), and are made when first looked up.
  static KrDbObjectId DeferLayers(KrDbDatabase& database, KrDbObjectId& layerZero);
  // A drawing being built as a reference with no block but empty model
  // and paper spaces (`spaces` of them, 1 or 2): its block table gets an id
  // now, answered, and the ids after it are the spaces' (to be deferred
  // packed, or made, under them); the table is made when first looked up.
  static KrDbObjectId DeferBlockTable(KrDbDatabase& database, std::size_t spaces);
  // Makes what the database deferred under the id (the layers or the block
  // table), under the ids it gave out; throws std::bad_alloc, leaving what
  // is not made deferred.
  static void MakeDeferred(KrDbDatabase& database, KrDbObjectId id);
  // Makes a packed deferred part (ObjectTable::DeferPacked) under its id,
  // as the reader would have made it: closed, nothing recorded or told,
  // already in its owner's list (and a block reference in the list of the
  // block it inserts). Throws std::bad_alloc, leaving it deferred.
  static void MakePacked(KrDbObjectId id, ObjectTable::Packed const& part);
  // A drawing being built as a reference: parts of it may be deferred
  // packed (the database then finds them in its block table's and blocks'
  // lists).
  static void NotePackedDeferred(KrDbDatabase& database) noexcept;
  // The block reference `reference` inserts `block` (a drawing being built,
  // the reference perhaps not made yet).
  static void AddInsertion(KrDbBlockTableRecord& block, KrDbObjectId reference);
  static void SetLayer(KrDbEntity& entity, KrDbObjectId layer) noexcept;

  static void SetOwner(KrDbObject& object, KrDbObjectId owner) noexcept { object.owner_ = owner; }
  static void SetErased(KrDbObject& object, bool erased) noexcept { object.erased_ = erased; }
  static void SetNonPersistent(KrDbObject& object, bool value) noexcept { object.nonPersistent_ = value; }
  static bool IsNonPersistent(KrDbObject const& object) noexcept { return object.nonPersistent_; }

  // Calls fn with the object readable, whatever its open state (the saver
  // and the zombie maker file closed objects).
  static void WithReadAccess(KrDbObject const& object, std::function<void()> const& fn);
  // Calls fn with the object writable and nothing recorded or told (the
  // reader fills new objects; restores).
  static void WithWriteAccess(KrDbObject& object, std::function<void()> const& fn);

  static void MakeZombies(KrRxClass const* cls);

  // Whether the ledger counts the object as open now.
  static bool IsCounted(KrDbObject const& object) noexcept {
    return object.database_ != nullptr && (object.readers_ > 0 || object.writer_ || object.notifying_);
  }
  static void UpdateLedger(KrDbObject const& object, bool wasCounted) noexcept;
};

}  // namespace Korv::Db
