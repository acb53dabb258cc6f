#pragma once

// The host's database object: the base of everything a drawing database
// holds (tables, records, entities, dictionaries, and the custom objects of
// modules).
//
// An object is created by `new` and belongs to its creator until a database
// takes it (an append, or KrDbDatabase::addKrDbObject); from then on the
// database owns it and destroys it with itself. Code never deletes an object
// of a database: it opens it by id (krdbOpenObject), works on it, and closes
// it. Every open is counted in the open-object ledger
// (host/db/open_object_ledger.h); an object left open is a bug.
//
// Open rules (each refusal answers its status and changes nothing):
//   for read:   refused while open for write (eWasOpenForWrite), and at
//               kMaxReaders readers (eAtMaxReaders);
//   for write:  refused while open for write (eWasOpenForWrite), for read
//               (eWasOpenForRead) or for notify (eWasOpenForNotify), and for
//               an entity on a locked layer (eOnLockedLayer);
//   for notify: refused while open for notify (eWasOpenForNotify);
//   any mode:   an erased object only when erased objects are asked for
//               (eWasErased).
// Each successful open is matched by one close(). A new object that is in no
// database yet counts as open for write and needs no open.
//
// A change goes: open for write, assertWriteEnabled() (the first one tells
// the reactors "opened for modify" and records the object's state for undo
// and for the transactions that are active), change, close() (tells them
// "modified"), or cancel() (puts the recorded state back, tells them
// "cancelled").
//
// Not copyable. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/db/drawable.h"
#include "host/db/object_id.h"
#include "host/db/object_id_array.h"
#include "host/db/open_mode.h"
#include "host/export.h"
#include "host/rx/error_status.h"
#include "host/rx/rx_object.h"

class KrDbDatabase;
class KrDbDwgFiler;
class KrDbDxfFiler;
class KrDbObjectReactor;
class KrDbMemoryFiler;

namespace Korv::Db {
struct ObjectAccess;
}

// Thrown by the assert*Enabled() checks: code worked on an object without
// having it open as it needs. A programming error, never an expected
// failure; the message names the object's class and id.
class KORV_HOST_API KrDbNotOpenError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
  ~KrDbNotOpenError() override;
};

class KORV_HOST_API KrDbObject : public KrRxObject, public KrGiDrawable {
  KORV_RX_DECLARE_MEMBERS(KrDbObject);

 public:
  static constexpr int kMaxReaders = 256;
  static_assert(kMaxReaders <= 0xffff, "the reader count is 16 bits");

  KrDbObject();
  KrDbObject(KrDbObject const&) = delete;
  KrDbObject& operator=(KrDbObject const&) = delete;
  ~KrDbObject() override;

  // The null id until a database takes the object.
  KrDbObjectId objectId() const noexcept { return id_; }
  KrDbObjectId ownerId() const noexcept { return owner_; }
  // Needs the object open for write.
  Korv::ErrorStatus setOwnerId(KrDbObjectId owner);
  // The owning database; null until one takes the object.
  KrDbDatabase* database() const noexcept { return database_; }

  bool isReadEnabled() const noexcept;
  bool isWriteEnabled() const noexcept;
  bool isNotifyEnabled() const noexcept { return notifying_; }
  // Open in any mode (a new object counts as open for write).
  bool isOpen() const noexcept { return readers_ > 0 || writer_ || notifying_ || isNewObject(); }
  // Not in a database yet.
  bool isNewObject() const noexcept { return database_ == nullptr; }
  int readerCount() const noexcept { return readers_; }

  // Ends one open: the write open when there is one, else a notify open,
  // else one read open. Closing a write open in which the object changed
  // tells its reactors and the database's that it was modified, and marks
  // the database modified. eNotOpen when the object is not open;
  // eNullObjectPointer style misuse is not possible here.
  Korv::ErrorStatus close();
  // Closes a write open, putting back the state the object had before its
  // first change in it; tells the reactors "cancelled". eNotOpenForWrite
  // when not open for write.
  Korv::ErrorStatus cancel();
  // Read to write, when this is the only reader (eWasOpenForRead otherwise,
  // eNotOpen when not open for read; eOnLockedLayer as for opens).
  Korv::ErrorStatus upgradeOpen();
  // Write to read (eNotOpenForWrite when not open for write). A change made
  // in the write open is reported as at close.
  Korv::ErrorStatus downgradeOpen();

  // Erases (true) or un-erases (false) the object. Needs it open for write;
  // eWasErased when it is erased already, eWasNotErased when un-erasing one
  // that is not erased. Tells its reactors and the database's at once.
  Korv::ErrorStatus erase(bool erasing = true);
  bool isErased() const noexcept { return erased_; }
  // True while undo or a transaction's abort puts the object's state back.
  bool isUndoing() const noexcept { return undoing_; }
  // True when the object changed in its current write open.
  bool isModified() const noexcept { return modified_; }
  bool isAZombie() const noexcept;

  // Throw KrDbNotOpenError unless the object is open in a mode that allows
  // reading (any), writing, or notifying.
  void assertReadEnabled() const;
  // The first call of a write open tells the reactors "opened for modify"
  // and, when autoUndo is set, records the object's state for undo and for
  // the active transactions (isUndoing() objects record nothing).
  // recordModified marks the object modified, so that close() reports it.
  void assertWriteEnabled(bool autoUndo = true, bool recordModified = true);
  void assertNotifyEnabled() const;

  // Transient reactors: told first, in the order added. Adding one twice
  // adds it once. eNullObjectPointer for null; removing one not added is
  // eKeyNotFound. The object need only be open (any mode).
  Korv::ErrorStatus addReactor(KrDbObjectReactor* reactor);
  Korv::ErrorStatus removeReactor(KrDbObjectReactor* reactor);
  // Persistent reactors: objects of the same database, told after the
  // transient ones by opening them for notify and calling the notification
  // members below. Needs the object open for write.
  Korv::ErrorStatus addPersistentReactor(KrDbObjectId reactorId);
  Korv::ErrorStatus removePersistentReactor(KrDbObjectId reactorId);
  KrDbObjectIdArray const& persistentReactors() const noexcept;

  // What a persistent reactor is told, as KrDbObjectReactor's notifications.
  virtual void cancelled(KrDbObject const* object);
  virtual void openedForModify(KrDbObject const* object);
  virtual void modified(KrDbObject const* object);
  virtual void erased(KrDbObject const* object, bool erasing);
  virtual void goodbye(KrDbObject const* object);

  // Filing. The base files, for the undo and copy filers, its owner and its
  // persistent reactors; for the file filer nothing (a drawing file states
  // ownership by where it writes an object). Derived classes file the base
  // first. dwgInFields needs the object open for write, dwgOutFields open for
  // read. They answer the filer's status.
  virtual Korv::ErrorStatus dwgInFields(KrDbDwgFiler* filer);
  virtual Korv::ErrorStatus dwgOutFields(KrDbDwgFiler* filer) const;
  // The exchange form; the base has none and answers the filer's status.
  virtual Korv::ErrorStatus dxfInFields(KrDbDxfFiler* filer);
  virtual Korv::ErrorStatus dxfOutFields(KrDbDxfFiler* filer) const;

  // KrGiDrawable: an object without graphics.
  std::uint32_t setAttributes(KrGiDrawableTraits* traits) override;
  bool worldDraw(KrGiWorldDraw* draw) override;
  bool isPersistent() const override;
  std::uint64_t drawableId() const override;

 protected:
  // Asked before a write open: an entity refuses one on a locked layer.
  virtual Korv::ErrorStatus subOpenForWrite() const;

 private:
  friend struct Korv::Db::ObjectAccess;

  KrDbObjectId id_;
  KrDbObjectId owner_;
  KrDbDatabase* database_ = nullptr;
  // What few objects have, made on first need: a drawing of millions of
  // entities does not carry empty lists for each.
  struct Attachments;
  std::unique_ptr<Attachments> attachments_;
  // Every object of every drawing of a project carries what follows, so it
  // is packed into one word.
  std::uint32_t slot_ = 0;  // its place in its database's list of objects
  std::uint16_t readers_ = 0;  // at most kMaxReaders
  bool writer_ : 1 = false;
  bool notifying_ : 1 = false;
  bool erased_ : 1 = false;
  bool undoing_ : 1 = false;
  bool modified_ : 1 = false;
  // assertWriteEnabled() was called in the current write open.
  bool writeAsserted_ : 1 = false;
  bool nonPersistent_ : 1 = false;

  struct Attachments {
    std::vector<KrDbObjectReactor*> reactors;
    KrDbObjectIdArray persistentReactors;
    // The state before the first change of the current write open, for cancel().
    std::shared_ptr<KrDbMemoryFiler> cancelState;
    bool cancelErased = false;
  };
  Attachments& attachments();
  std::vector<KrDbObjectReactor*> const& transientReactors() const noexcept;
  // Drops the attachments once nothing is left in them.
  void trimAttachments() noexcept;
};

// What a zombie keeps of an object whose class is gone (its module deleted
// it) or was never known to this process (a drawing file named a class
// nobody registered): the class name, its name in exchange files, and what
// the object filed for the file filer (its class's fields only; nothing of
// the base, see KrDbObject::dwgOutFields). KrDbZombieObject and
// KrDbZombieEntity keep it, and write it back to drawing files unchanged.
class KORV_HOST_API KrDbZombieRecord {
 public:
  KrDbZombieRecord(std::wstring originalClassName, std::wstring dxfName, std::unique_ptr<KrDbMemoryFiler> items);
  KrDbZombieRecord(KrDbZombieRecord const&) = delete;
  KrDbZombieRecord& operator=(KrDbZombieRecord const&) = delete;
  ~KrDbZombieRecord();

  const wchar_t* originalClassName() const noexcept { return originalClassName_.c_str(); }
  const wchar_t* originalDxfName() const noexcept { return dxfName_.c_str(); }
  KrDbMemoryFiler const& fileItems() const noexcept { return *items_; }

  // The record of a zombie object or zombie entity; null for anything else.
  static KrDbZombieRecord const* of(KrDbObject const* object) noexcept;

 private:
  std::wstring originalClassName_;
  std::wstring dxfName_;
  std::unique_ptr<KrDbMemoryFiler> items_;
};

// An object that is a zombie (see KrDbZombieRecord); it offers nothing else.
class KORV_HOST_API KrDbZombieObject : public KrDbObject, public KrDbZombieRecord {
  KORV_RX_DECLARE_MEMBERS(KrDbZombieObject);

 public:
  KrDbZombieObject(std::wstring originalClassName, std::wstring dxfName, std::unique_ptr<KrDbMemoryFiler> items);
  ~KrDbZombieObject() override;
};

// The implementation side of objects, as far as modules ask it.
class KORV_HOST_API KrDbImpObject {
 public:
  // True for a KrDbZombieObject; false for null.
  static bool isAZombie(KrDbObject const* object) noexcept;
};

// Opens the object of `id`. On success `object` points to it and the caller
// closes it; on failure `object` is null and the status says why:
// eNullObjectId, eUnknownObjectId (stale or never issued), the refusals of
// the open rules above, and for the class-tested form eNotThatKindOfClass
// when the object is not of `cls` (or derived from it).
KORV_HOST_API Korv::ErrorStatus krdbOpenObject(KrDbObject*& object, KrDbObjectId id, KrDb::OpenMode mode,
                                              bool openErased = false);
KORV_HOST_API Korv::ErrorStatus krdbOpenObject(KrDbObject*& object, KrDbObjectId id, KrRxClass const* cls,
                                              KrDb::OpenMode mode, bool openErased = false);

// The typed form: opens as T (class-tested against T::desc()).
template <typename T>
Korv::ErrorStatus krdbOpenObject(T*& object, KrDbObjectId id, KrDb::OpenMode mode, bool openErased = false) {
  KrDbObject* opened = nullptr;
  Korv::ErrorStatus const status = krdbOpenObject(opened, id, T::desc(), mode, openErased);
  object = status == Korv::eOk ? static_cast<T*>(opened) : nullptr;
  return status;
}
