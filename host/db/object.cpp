/*
 * Runs the open, change, notify and close cycle of database objects. krdbOpenObject() finds an
 * object by its id and ObjectAccess::Open() sets its reader, writer or notify state. The first
 * assertWriteEnabled() of a write open files the old state, which cancel() reads back and which
 * the undo and transaction records share. close() and erase() tell the object's own reactors
 * through NotifyObject(), then the database's reactors. LedgerScope tells the ledger when a change
 * of these flags opens or closes an object. MakeZombies() swaps the objects of a class that goes
 * away for placeholders holding their filed data.
 */
#include "host/db/object.h"

#include <algorithm>
#include <string>

#include "host/db/change_count.h"
#include "host/db/database.h"
#include "host/db/database_reactor.h"
#include "host/db/dwg_filer.h"
#include "host/db/dxf_filer.h"
#include "host/db/entity.h"
#include "host/db/object_access.h"
#include "host/db/object_reactor.h"
#include "host/db/object_table.h"
#include "host/db/open_object_ledger.h"
#include "host/util/strings.h"

KORV_RX_DEFINE_MEMBERS(KrDbObject, KrRxObject, 0, 0, nullptr, L"")
KORV_RX_DEFINE_MEMBERS(KrDbZombieObject, KrDbObject, 0, 0, nullptr, L"")

KrDbNotOpenError::~KrDbNotOpenError() = default;
KrGiDrawable::~KrGiDrawable() = default;
KrDbDxfFiler::~KrDbDxfFiler() = default;

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectState;

namespace {

// Keeps the ledger in step with one change of an object's open state.
class LedgerScope {
 public:
  // Must be made before the flags change: it notes whether the object counted as open then, and
  // the destructor compares that with the state at the end of the scope, early returns included.
  explicit LedgerScope(KrDbObject const& object) : object_(object), was_(ObjectAccess::IsCounted(object)) {}
  ~LedgerScope() { ObjectAccess::UpdateLedger(object_, was_); }
  LedgerScope(LedgerScope const&) = delete;
  LedgerScope& operator=(LedgerScope const&) = delete;

 private:
  KrDbObject const& object_;
  bool was_;
};

// Names an object in error texts by class and id, such as "KrDbEntity 42"; an object without a
// class shows as "?".
std::string Describe(KrDbObject const& object) {
  KrRxClass const* const cls = object.isA();
  return Util::MakeNarrowString(std::wstring_view(cls == nullptr ? L"?" : cls->name())) + " " +
         std::to_string(object.objectId().value());
}

// Objects of a class that a module deletes become zombies (see
// deleteKrRxClass). Installed when the library loads.
[[maybe_unused]] bool const zombieHookInstalled = [] {
  Korv::Rx::SetClassRemovalHook(&ObjectAccess::MakeZombies);
  return true;
}();

}  // namespace

KrDbObject::KrDbObject() = default;

KrDbObject::~KrDbObject() = default;

// Made on first use, so an object without reactors or a cancel state carries just a null pointer.
// trimAttachments() may free it again, so don't keep the reference across calls that can end a
// write open.
KrDbObject::Attachments& KrDbObject::attachments() {
  if (attachments_ == nullptr) attachments_ = std::make_unique<Attachments>();
  return *attachments_;
}

// Reads without making attachments: objects that have none share one static empty list.
std::vector<KrDbObjectReactor*> const& KrDbObject::transientReactors() const noexcept {
  static std::vector<KrDbObjectReactor*> const none;
  return attachments_ != nullptr ? attachments_->reactors : none;
}

KrDbObjectIdArray const& KrDbObject::persistentReactors() const noexcept {
  static KrDbObjectIdArray const none;
  return attachments_ != nullptr ? attachments_->persistentReactors : none;
}

// Frees the attachments once both reactor lists and the cancel state are empty; with one of them
// still in use it does nothing.
void KrDbObject::trimAttachments() noexcept {
  if (attachments_ != nullptr && attachments_->reactors.empty() && attachments_->persistentReactors.empty() &&
      attachments_->cancelState == nullptr) {
    attachments_.reset();
  }
}

// A notify open is enough to read. A new object passes as open for read and write without having
// been opened, which is why the open and close functions below treat it apart.
bool KrDbObject::isReadEnabled() const noexcept { return readers_ > 0 || writer_ || notifying_ || isNewObject(); }

bool KrDbObject::isWriteEnabled() const noexcept { return writer_ || isNewObject(); }

bool KrDbObject::isAZombie() const noexcept { return KrDbImpObject::isAZombie(this); }

Korv::ErrorStatus KrDbObject::setOwnerId(KrDbObjectId owner) {
  // Tested first because assertWriteEnabled() throws where this function is to return a status.
  // The assert must still come before the assignment, since it files the old owner for cancel and
  // undo.
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  assertWriteEnabled();
  owner_ = owner;
  return Korv::eOk;
}

// Ends one open per call, in the order write, notify, read. An object open for write and for
// notify at once therefore loses its write open first, and two readers need two calls.
Korv::ErrorStatus KrDbObject::close() {
  if (isNewObject()) return Korv::eNoDatabase;
  LedgerScope const ledger(*this);
  if (writer_) {
    // Kept aside because the flags are cleared before the reactors are told: they then meet an
    // object that is no longer open for write.
    bool const changed = modified_;
    writer_ = false;
    modified_ = false;
    writeAsserted_ = false;
    // From here on the write can't be cancelled any more. The undo record holds its own share of
    // the filed state and is not touched.
    if (attachments_ != nullptr) attachments_->cancelState.reset();
    trimAttachments();
    if (changed) {
      ObjectAccess::MarkModified(*database_);
      ObjectAccess::NotifyObject(
          *this, [this](KrDbObjectReactor* r) { r->modified(this); }, [this](KrDbObject* r) { r->modified(this); });
      // Comes after NotifyObject() has ended the notify open, so a database reactor can open the
      // object again by its id.
      ObjectAccess::NotifyDatabase(*database_,
                                   [this](KrDbDatabaseReactor* r) { r->objectModified(database_, this); });
    }
    return Korv::eOk;
  }
  if (notifying_) {
    notifying_ = false;
    return Korv::eOk;
  }
  if (readers_ > 0) {
    --readers_;
    return Korv::eOk;
  }
  return Korv::eNotOpen;
}

// Puts the object back as it was at the first assertWriteEnabled() of this write open, then ends
// the open. If nothing was asserted there is no filed state, and only the flags are cleared.
// Reactors hear cancelled() and not modified().
Korv::ErrorStatus KrDbObject::cancel() {
  if (isNewObject() || !writer_) return Korv::eNotOpenForWrite;
  LedgerScope const ledger(*this);
  if (attachments_ != nullptr && attachments_->cancelState != nullptr) {
    ObjectState state;
    state.id = id_;
    state.items = std::move(attachments_->cancelState);
    state.erased = attachments_->cancelErased;
    // Restore tells of erasure changes; the rest is "cancelled", below.
    ObjectAccess::WithWriteAccess(*this, [&] {
      undoing_ = true;
      // The filer is shared with the undo and transaction records, and each reading moves its
      // position, so whoever reads it has to rewind first.
      state.items->rewind();
      dwgInFields(state.items.get());
      undoing_ = false;
    });
    // The filed fields don't hold the erased flag; it was kept beside them in cancelErased and is
    // put back by hand.
    erased_ = state.erased;
  }
  writer_ = false;
  modified_ = false;
  writeAsserted_ = false;
  ObjectAccess::NotifyObject(
      *this, [this](KrDbObjectReactor* r) { r->cancelled(this); }, [this](KrDbObject* r) { r->cancelled(this); });
  return Korv::eOk;
}

// Works for the sole reader only. With readers_ at 2 it gives eWasOpenForRead, with 1 and a notify
// open eWasOpenForNotify, and with 0 eNotOpen, even during a notify open. A new object or one
// already open for write gives eOk unchanged.
Korv::ErrorStatus KrDbObject::upgradeOpen() {
  if (isNewObject() || writer_) return Korv::eOk;
  if (readers_ == 0) return Korv::eNotOpen;
  if (readers_ > 1) return Korv::eWasOpenForRead;
  if (notifying_) return Korv::eWasOpenForNotify;
  // The class can still refuse here, as it can in Open(). It is asked before the flags change, so
  // a refusal leaves the read open as it was.
  if (Korv::ErrorStatus const status = subOpenForWrite(); status != Korv::eOk) return status;
  readers_ = 0;
  writer_ = true;
  writeAsserted_ = false;
  modified_ = false;
  return Korv::eOk;
}

Korv::ErrorStatus KrDbObject::downgradeOpen() {
  if (isNewObject() || !writer_) return Korv::eNotOpenForWrite;
  // The change is reported as close() reports it, then the object stays
  // open for read.
  Korv::ErrorStatus const status = close();
  if (status != Korv::eOk) return status;
  // Made after close() so that it notes the closed state and reports the read open as a new one.
  LedgerScope const ledger(*this);
  ++readers_;
  return Korv::eOk;
}

// Sets or, with false, clears the erased flag; the object itself stays in memory and in the id
// table. Asking for the state it already has is an error, not a silent success.
Korv::ErrorStatus KrDbObject::erase(bool erasing) {
  if (isNewObject()) return Korv::eNoDatabase;
  if (!writer_) return Korv::eNotOpenForWrite;
  if (erasing && erased_) return Korv::eWasErased;
  if (!erasing && !erased_) return Korv::eWasNotErased;
  // Must come before the flag changes: it captures the old erased_ for cancel() and undo.
  assertWriteEnabled();
  erased_ = erasing;
  ObjectAccess::NotifyObject(
      *this, [&](KrDbObjectReactor* r) { r->erased(this, erasing); },
      [&](KrDbObject* r) { r->erased(this, erasing); });
  ObjectAccess::NotifyDatabase(*database_, [&](KrDbDatabaseReactor* r) { r->objectErased(database_, this, erasing); });
  return Korv::eOk;
}

void KrDbObject::assertReadEnabled() const {
  if (!isReadEnabled()) throw KrDbNotOpenError(Describe(*this) + " is not open for read");
}

void KrDbObject::assertNotifyEnabled() const {
  if (!notifying_) throw KrDbNotOpenError(Describe(*this) + " is not open for notify");
}

// Every change to a field has to call this first. The first call in a write open files the old
// state, keeps it for cancel(), records it for undo if autoUndo is set, and tells the reactors;
// later calls only note the change. With recordModified false the call doesn't by itself make
// close() report a modification.
void KrDbObject::assertWriteEnabled(bool autoUndo, bool recordModified) {
  if (!isWriteEnabled()) throw KrDbNotOpenError(Describe(*this) + " is not open for write");
  // A new object has no earlier state in a database to go back to, and there is no database_ to
  // record in or notify.
  if (isNewObject()) return;
  Korv::Db::NoteChange();
  if (!writeAsserted_) {
    // Set before the capture and the notifications, so that a reactor whose call leads back here
    // doesn't file the state a second time, half changed.
    writeAsserted_ = true;
    // While a filed state is being read back, the fields it overwrites must not become a new undo
    // record.
    if (!undoing_) {
      // One filing serves cancel() and the undo and transaction records.
      ObjectState const state = ObjectAccess::Capture(*this);
      attachments().cancelState = state.items;
      attachments_->cancelErased = erased_;
      if (autoUndo) ObjectAccess::Record(*database_, state);
      ObjectAccess::NotifyObject(
          *this, [this](KrDbObjectReactor* r) { r->openedForModify(this); },
          [this](KrDbObject* r) { r->openedForModify(this); });
      ObjectAccess::NotifyDatabase(*database_,
                                   [this](KrDbDatabaseReactor* r) { r->objectOpenedForModify(database_, this); });
    }
  }
  if (recordModified) modified_ = true;
}

// Keeps the bare pointer and doesn't own it; NotifyObject() calls through it, so a reactor must be
// removed before it is destroyed. Adding one twice succeeds but lists it once. The object need not
// be open.
Korv::ErrorStatus KrDbObject::addReactor(KrDbObjectReactor* reactor) {
  if (reactor == nullptr) return Korv::eNullObjectPointer;
  std::vector<KrDbObjectReactor*>& reactors = attachments().reactors;
  if (std::find(reactors.begin(), reactors.end(), reactor) == reactors.end()) reactors.push_back(reactor);
  return Korv::eOk;
}

// May be called from within a notification, as NotifyObject() walks a copy of the list. Emptied
// attachments stay until the next trimAttachments().
Korv::ErrorStatus KrDbObject::removeReactor(KrDbObjectReactor* reactor) {
  if (reactor == nullptr) return Korv::eNullObjectPointer;
  if (attachments_ == nullptr) return Korv::eKeyNotFound;
  std::vector<KrDbObjectReactor*>& reactors = attachments_->reactors;
  auto const found = std::find(reactors.begin(), reactors.end(), reactor);
  if (found == reactors.end()) return Korv::eKeyNotFound;
  reactors.erase(found);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbObject::addPersistentReactor(KrDbObjectId reactorId) {
  if (reactorId.isNull()) return Korv::eNullObjectId;
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  KrDbObjectIdArray const& reactors = persistentReactors();
  // Tested before assertWriteEnabled(), so adding an id again neither files undo state nor marks
  // the object modified.
  if (std::find(reactors.begin(), reactors.end(), reactorId) != reactors.end()) return Korv::eOk;
  assertWriteEnabled();
  attachments().persistentReactors.push_back(reactorId);
  return Korv::eOk;
}

Korv::ErrorStatus KrDbObject::removePersistentReactor(KrDbObjectId reactorId) {
  if (!isWriteEnabled()) return Korv::eNotOpenForWrite;
  KrDbObjectIdArray const& reactors = persistentReactors();
  if (std::find(reactors.begin(), reactors.end(), reactorId) == reactors.end()) return Korv::eKeyNotFound;
  assertWriteEnabled();
  // Found again: recording the undo state came between.
  KrDbObjectIdArray& list = attachments().persistentReactors;
  list.erase(std::find(list.begin(), list.end(), reactorId));
  return Korv::eOk;
}

void KrDbObject::cancelled(KrDbObject const*) {}
void KrDbObject::openedForModify(KrDbObject const*) {}
void KrDbObject::modified(KrDbObject const*) {}
void KrDbObject::erased(KrDbObject const*, bool) {}
void KrDbObject::goodbye(KrDbObject const*) {}

// Reads what dwgOutFields() wrote, in the same order. Owner 5 with reactors 7 and 9 is filed as 5,
// 2, 7, 9: the owner, the count, then the ids. A derived class that files more fields has to keep
// both sides in step too.
Korv::ErrorStatus KrDbObject::dwgInFields(KrDbDwgFiler* filer) {
  if (filer == nullptr) return Korv::eNullObjectPointer;
  assertWriteEnabled();
  // The base fields go to undo and other in-memory filers only; a file filer gets none of them, so
  // reading must skip them just as writing does.
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  std::int64_t owner = 0;
  if (filer->readInt64(&owner) == Korv::eOk) owner_ = KrDbObjectId::fromValue(static_cast<std::uint64_t>(owner));
  std::int32_t count = 0;
  // A negative count is passed over and leaves the list alone. The list grows only as ids are
  // really read, so a count larger than the data ends at the first failed read.
  if (filer->readInt32(&count) == Korv::eOk && count >= 0) {
    KrDbObjectIdArray reactors;
    for (std::int32_t i = 0; i < count; ++i) {
      std::int64_t value = 0;
      if (filer->readInt64(&value) != Korv::eOk) break;
      reactors.push_back(KrDbObjectId::fromValue(static_cast<std::uint64_t>(value)));
    }
    // The list is replaced only if it was read whole; after a failure the old one stays. An empty
    // list must still be stored when attachments exist, to clear ids added since, but isn't worth
    // making attachments for.
    if (filer->filerStatus() == Korv::eOk && (!reactors.empty() || attachments_ != nullptr)) {
      attachments().persistentReactors = std::move(reactors);
    }
  }
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbObject::dwgOutFields(KrDbDwgFiler* filer) const {
  if (filer == nullptr) return Korv::eNullObjectPointer;
  assertReadEnabled();
  if (filer->filerType() == KrDb::kFileFiler) return filer->filerStatus();
  filer->writeInt64(static_cast<std::int64_t>(owner_.value()));
  filer->writeInt32(static_cast<std::int32_t>(persistentReactors().size()));
  for (KrDbObjectId const reactor : persistentReactors()) filer->writeInt64(static_cast<std::int64_t>(reactor.value()));
  return filer->filerStatus();
}

// The base class has no DXF fields of its own: this checks the filer and the open state and passes
// the filer's status on.
Korv::ErrorStatus KrDbObject::dxfInFields(KrDbDxfFiler* filer) {
  if (filer == nullptr) return Korv::eNullObjectPointer;
  assertWriteEnabled();
  return filer->filerStatus();
}

Korv::ErrorStatus KrDbObject::dxfOutFields(KrDbDxfFiler* filer) const {
  if (filer == nullptr) return Korv::eNullObjectPointer;
  assertReadEnabled();
  return filer->filerStatus();
}

std::uint32_t KrDbObject::setAttributes(KrGiDrawableTraits*) { return 0; }
bool KrDbObject::worldDraw(KrGiWorldDraw*) { return true; }
bool KrDbObject::isPersistent() const { return !id_.isNull(); }
std::uint64_t KrDbObject::drawableId() const { return id_.value(); }

// Derived classes override this to refuse a write open; any status but eOk stops Open() and
// upgradeOpen() before they change a flag.
Korv::ErrorStatus KrDbObject::subOpenForWrite() const { return Korv::eOk; }

KrDbZombieRecord::KrDbZombieRecord(std::wstring originalClassName, std::wstring dxfName,
                                   std::unique_ptr<KrDbMemoryFiler> items)
    : originalClassName_(std::move(originalClassName)), dxfName_(std::move(dxfName)), items_(std::move(items)) {
  // Makes sure items_ is never null, so its users need no test; a zombie made without data gets an
  // empty filer.
  if (items_ == nullptr) items_ = std::make_unique<KrDbMemoryFiler>(KrDb::kFileFiler);
}

KrDbZombieRecord::~KrDbZombieRecord() = default;

// Two casts are needed because object zombies and entity zombies are separate classes that share
// only this record. Null means the object is an ordinary one.
KrDbZombieRecord const* KrDbZombieRecord::of(KrDbObject const* object) noexcept {
  if (auto const* const zombie = KrDbZombieObject::cast(object)) return zombie;
  if (auto const* const zombie = KrDbZombieEntity::cast(object)) return zombie;
  return nullptr;
}

KrDbZombieObject::KrDbZombieObject(std::wstring originalClassName, std::wstring dxfName,
                                   std::unique_ptr<KrDbMemoryFiler> items)
    : KrDbZombieRecord(std::move(originalClassName), std::move(dxfName), std::move(items)) {}

KrDbZombieObject::~KrDbZombieObject() = default;

bool KrDbImpObject::isAZombie(KrDbObject const* object) noexcept {
  return KrDbZombieRecord::of(object) != nullptr;
}

Korv::ErrorStatus krdbOpenObject(KrDbObject*& object, KrDbObjectId id, KrDb::OpenMode mode, bool openErased) {
  return krdbOpenObject(object, id, nullptr, mode, openErased);
}

// Checks the id, then the class, then the open state. A wrong class is thus found before anything
// is opened, and the caller has nothing to close. A null cls accepts any class.
Korv::ErrorStatus krdbOpenObject(KrDbObject*& object, KrDbObjectId id, KrRxClass const* cls, KrDb::OpenMode mode,
                                 bool openErased) {
  // Cleared first, so after every failure the caller holds null and not an old pointer.
  object = nullptr;
  if (id.isNull()) return Korv::eNullObjectId;
  KrDbObject* const found = Korv::Db::ObjectTable::Find(id);
  if (found == nullptr) return Korv::eUnknownObjectId;
  if (cls != nullptr && !found->isKindOf(cls)) return Korv::eNotThatKindOfClass;
  Korv::ErrorStatus const status = ObjectAccess::Open(*found, mode, openErased);
  if (status == Korv::eOk) object = found;
  return status;
}

namespace Korv::Db {

void ObjectAccess::UpdateLedger(KrDbObject const& object, bool wasCounted) noexcept {
  bool const now = IsCounted(object);
  // Only a step between counted and not counted is told; a second reader on an open object changes
  // nothing in the ledger.
  if (now == wasCounted) return;
  if (now) {
    OpenObjectLedger::Opened(&object);
  } else {
    OpenObjectLedger::Closed(&object);
  }
}

// Applies the rules on which opens may stand together. Readers share with readers, and a writer
// needs the object to itself. A notify open goes on top of either, but only once at a time. A
// refused open leaves the flags as they were.
Korv::ErrorStatus ObjectAccess::Open(KrDbObject& object, KrDb::OpenMode mode, bool openErased) {
  if (object.erased_ && !openErased) return Korv::eWasErased;
  LedgerScope const ledger(object);
  switch (mode) {
    case KrDb::kForRead:
      // During a notification even an object open for write can be read, so that reactors can look
      // at what changed.
      if (object.writer_ && !object.notifying_) return Korv::eWasOpenForWrite;
      if (object.readers_ >= KrDbObject::kMaxReaders) return Korv::eAtMaxReaders;
      ++object.readers_;
      return Korv::eOk;
    case KrDb::kForWrite:
      if (object.writer_) return Korv::eWasOpenForWrite;
      if (object.notifying_) return Korv::eWasOpenForNotify;
      if (object.readers_ > 0) return Korv::eWasOpenForRead;
      if (Korv::ErrorStatus const status = object.subOpenForWrite(); status != Korv::eOk) return status;
      object.writer_ = true;
      // Cleared so that the first assertWriteEnabled() of this open files the state anew.
      object.writeAsserted_ = false;
      object.modified_ = false;
      return Korv::eOk;
    case KrDb::kForNotify:
      if (object.notifying_) return Korv::eWasOpenForNotify;
      object.notifying_ = true;
      return Korv::eOk;
  }
  return Korv::eInvalidInput;
}

// Tells the object's transient reactors, then its persistent ones, while the object is open for
// notify. Reactors can read it but can't newly open it for write, which gives eWasOpenForNotify
// until the outermost notification ends.
void ObjectAccess::NotifyObject(KrDbObject& object, std::function<void(KrDbObjectReactor*)> const& transient,
                                std::function<void(KrDbObject*)> const& persistent) {
  if (object.transientReactors().empty() && object.persistentReactors().empty()) return;
  // Ends a notify open on every path, a reactor that throws included: else
  // the object (or the reactor) could never be opened for write again.
  class NotifyOpen {
   public:
    NotifyOpen(KrDbObject& opened, bool restore) : object_(opened), restore_(restore) {}
    NotifyOpen(NotifyOpen const&) = delete;
    NotifyOpen& operator=(NotifyOpen const&) = delete;
    ~NotifyOpen() {
      LedgerScope const ledger(object_);
      object_.notifying_ = restore_;
    }

   private:
    KrDbObject& object_;
    bool restore_;
  };
  // Notifications can nest, for example when a reactor's call causes another one. The inner one
  // puts back true and leaves the outer one's notify open in place.
  bool const wasNotifying = object.notifying_;
  {
    // In a block of its own, so that the ledger is told before the first reactor runs.
    LedgerScope const ledger(object);
    object.notifying_ = true;
  }
  NotifyOpen const objectOpen(object, wasNotifying);
  // A reactor may remove itself or others meanwhile: walk a copy and tell
  // only those still added.
  std::vector<KrDbObjectReactor*> const reactors = object.transientReactors();
  for (KrDbObjectReactor* const reactor : reactors) {
    // Fetched anew on each turn, since the call before may have changed the list or freed the
    // attachments it lives in.
    std::vector<KrDbObjectReactor*> const& still = object.transientReactors();
    if (std::find(still.begin(), still.end(), reactor) != still.end()) transient(reactor);
  }
  KrDbObjectIdArray const persistentIds = object.persistentReactors();
  for (KrDbObjectId const id : persistentIds) {
    KrDbObject* reactor = nullptr;
    // An object isn't its own reactor here. One that can't be opened is skipped, also when it is
    // already open for notify, which keeps two objects that react to each other from calling in
    // circles.
    if (id == object.id_ || krdbOpenObject(reactor, id, KrDb::kForNotify) != Korv::eOk) continue;
    // End the notify open only: the caller may hold the reactor open for
    // read or write, and close() would end that open instead.
    NotifyOpen const reactorOpen(*reactor, false);
    persistent(reactor);
  }
}

void ObjectAccess::WithReadAccess(KrDbObject const& object, std::function<void()> const& fn) {
  // The cast is needed to set the flag only; the object's fields stay unchanged through this
  // function.
  auto& mutableObject = const_cast<KrDbObject&>(object);
  bool const wasNotifying = mutableObject.notifying_;
  // Notify access allows reading; the ledger's count is the same before and
  // after, so it is not told.
  mutableObject.notifying_ = true;
  try {
    fn();
  } catch (...) {
    mutableObject.notifying_ = wasNotifying;
    throw;
  }
  mutableObject.notifying_ = wasNotifying;
}

// Lets fn write fields without the usual records. With writeAsserted_ and undoing_ set,
// assertWriteEnabled() inside fn neither files state nor tells reactors. All four flags go back
// afterwards, also on a throw, so the modified mark fn leaves doesn't last.
void ObjectAccess::WithWriteAccess(KrDbObject& object, std::function<void()> const& fn) {
  NoteChange();
  bool const wasWriter = object.writer_;
  bool const wasAsserted = object.writeAsserted_;
  bool const wasModified = object.modified_;
  bool const wasUndoing = object.undoing_;
  object.writer_ = true;
  object.writeAsserted_ = true;
  object.undoing_ = true;
  auto restore = [&] {
    object.writer_ = wasWriter;
    object.writeAsserted_ = wasAsserted;
    object.modified_ = wasModified;
    object.undoing_ = wasUndoing;
  };
  try {
    fn();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// Files the fields with an undo filer, which makes the base class include owner and persistent
// reactors. The erased flag is not among the fields and travels beside them.
ObjectState ObjectAccess::Capture(KrDbObject const& object) {
  ObjectState state;
  state.kind = ObjectState::Kind::kChanged;
  state.id = object.id_;
  state.erased = object.erased_;
  state.items = std::make_shared<KrDbMemoryFiler>(KrDb::kUndoFiler);
  WithReadAccess(object, [&] { object.dwgOutFields(state.items.get()); });
  return state;
}

// Ends an open as cancelled without putting any field back, unlike cancel(), and drops the filed
// state. An object not open for write is simply closed.
void ObjectAccess::CloseCancelled(KrDbObject& object) {
  if (!object.writer_) {
    object.close();
    return;
  }
  LedgerScope const ledger(object);
  object.writer_ = false;
  object.modified_ = false;
  object.writeAsserted_ = false;
  if (object.attachments_ != nullptr) object.attachments_->cancelState.reset();
  object.trimAttachments();
  NotifyObject(
      object, [&](KrDbObjectReactor* r) { r->cancelled(&object); }, [&](KrDbObject* r) { r->cancelled(&object); });
}

// Brings an object to a filed state and then tells of it. Null items means that only the erased
// flag is restored. Reactors hear erased() only if the flag really changed, and modified() only if
// tellModified asks for it.
void ObjectAccess::Restore(KrDbObject& object, ObjectState const& state, bool tellModified) {
  if (state.items != nullptr) {
    state.items->rewind();
    WithWriteAccess(object, [&] { object.dwgInFields(state.items.get()); });
  }
  // Compared before the flag is overwritten in the next line.
  bool const erasureChanged = object.erased_ != state.erased;
  object.erased_ = state.erased;
  // WithWriteAccess() has put the flag back by now; it is set again so that changes reactors make
  // to this object during the calls below aren't recorded for undo.
  object.undoing_ = true;
  KrDbDatabase& database = *object.database_;
  MarkModified(database);
  if (erasureChanged) {
    bool const erasing = state.erased;
    NotifyObject(
        object, [&](KrDbObjectReactor* r) { r->erased(&object, erasing); },
        [&](KrDbObject* r) { r->erased(&object, erasing); });
    NotifyDatabase(database, [&](KrDbDatabaseReactor* r) { r->objectErased(&database, &object, erasing); });
  }
  if (tellModified) {
    NotifyObject(
        object, [&](KrDbObjectReactor* r) { r->modified(&object); }, [&](KrDbObject* r) { r->modified(&object); });
    NotifyDatabase(database, [&](KrDbDatabaseReactor* r) { r->objectModified(&database, &object); });
  }
  object.undoing_ = false;
}

void ObjectAccess::MakeZombies(KrRxClass const* cls) {
  // Objects kept for redo are in no id table: they go now, while their
  // class's code is still loaded.
  ForgetKeptOfClass(cls);
  // Gathered first and replaced afterwards, because ObjectTable::Replace() changes the table that
  // ForEach() walks.
  std::vector<KrDbObject*> victims;
  ObjectTable::ForEach([&](KrDbObject* object) {
    // Objects of derived classes are taken as well. Those without a database and those that are
    // zombies already are left alone.
    if (object->database_ != nullptr && !object->isAZombie() && object->isKindOf(cls)) victims.push_back(object);
  });
  for (KrDbObject* const object : victims) {
    // A file filer takes the class's own data but not the base fields, so owner and persistent
    // reactors are copied by hand below.
    auto items = std::make_unique<KrDbMemoryFiler>(KrDb::kFileFiler);
    WithReadAccess(*object, [&] { object->dwgOutFields(items.get()); });
    // The object's own class, which may derive from cls, so that the zombie remembers the right
    // name.
    KrRxClass const* const own = object->isA();
    // An entity stays an entity, so that its block still lists it and it is
    // saved with the block.
    std::unique_ptr<KrDbObject> zombie;
    if (auto const* const entity = KrDbEntity::cast(object)) {
      auto made = std::make_unique<KrDbZombieEntity>(own->name(), own->dxfName(), std::move(items));
      made->layer_ = entity->layer_;
      zombie = std::move(made);
    } else {
      zombie = std::make_unique<KrDbZombieObject>(own->name(), own->dxfName(), std::move(items));
    }
    zombie->id_ = object->id_;
    zombie->owner_ = object->owner_;
    zombie->database_ = object->database_;
    zombie->erased_ = object->erased_;
    zombie->nonPersistent_ = object->nonPersistent_;
    if (!object->persistentReactors().empty()) zombie->attachments().persistentReactors = object->persistentReactors();
    // Whoever has the object open must be able to close it through its id's new object, so the
    // open counts move along.
    zombie->readers_ = object->readers_;
    zombie->writer_ = object->writer_;
    zombie->notifying_ = object->notifying_;
    if (IsCounted(*object)) {
      // The ledger knows objects by address, so the entry has to move from the original to the
      // zombie.
      OpenObjectLedger::Closed(object);
      OpenObjectLedger::Opened(zombie.get());
    }
    // The last moment the original can be used: it is still in the id table here. Transient
    // reactors aren't carried over to the zombie, so goodbye() is where they must let go of their
    // pointer.
    NotifyObject(
        *object, [&](KrDbObjectReactor* r) { r->goodbye(object); }, [&](KrDbObject* r) { r->goodbye(object); });
    KrDbDatabase& database = *object->database_;
    // The id has to lead to the zombie before the original is destroyed, or a lookup could return
    // a dead object.
    ObjectTable::Replace(object->id_, zombie.get());
    // Destroys the original while its module is still loaded.
    ReplaceOwned(database, *object, std::move(zombie));
  }
}

}  // namespace Korv::Db
