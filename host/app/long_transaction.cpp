/*
 * Keeps one long transaction per document and tells reactors as it starts and ends. checkOut adds
 * a transaction object to the document's database, notes it in running_ and then notifies; checkIn
 * and abortLongTransaction share End, which notifies while the object still exists, then drops the
 * note and erases the object.
 */
#include "host/app/long_transaction.h"

#include <algorithm>

#include "host/app/app_status.h"
#include "host/app/document.h"
#include "host/db/database.h"
#include "host/db/undo_controller.h"

KORV_RX_DEFINE_MEMBERS(KrDbLongTransaction, KrDbObject, 0, 0, Korv::Rx::Construct<KrDbLongTransaction>, L"")
KORV_RX_DEFINE_MEMBERS(KrApLongTransactionReactor, KrRxObject, 0, 0, nullptr, L"")
KORV_RX_DEFINE_MEMBERS(KrApLongTransactionManager, KrRxObject, 0, 0, nullptr, L"")

KrApLongTransactionReactor::~KrApLongTransactionReactor() = default;
void KrApLongTransactionReactor::beginCheckOut(KrDbLongTransaction&) {}
void KrApLongTransactionReactor::endCheckOut(KrDbLongTransaction&) {}
void KrApLongTransactionReactor::beginCheckIn(KrDbLongTransaction&) {}
void KrApLongTransactionReactor::endCheckIn(KrDbLongTransaction&) {}
void KrApLongTransactionReactor::abortLongTransaction(KrDbLongTransaction&) {}

namespace {

KrApLongTransactionManager* theManager = nullptr;

// The long transaction object is the host's bookkeeping, not the user's
// work: it stays out of undo, out of the drawing file, and does not mark
// the drawing modified.
class UndoOff {
 public:
  explicit UndoOff(KrDbDatabase* database)
      : database_(database),
        undo_(database->undoController()),
        was_(undo_ != nullptr && undo_->undoRecording()),
        dbmod_(database->dbmod()) {
    if (undo_ != nullptr) undo_->setUndoRecording(false);
  }
  UndoOff(UndoOff const&) = delete;
  UndoOff& operator=(UndoOff const&) = delete;
  // Puts back the state found, not simply on: where recording was already off, it stays off
  // afterwards.
  ~UndoOff() {
    if (undo_ != nullptr) undo_->setUndoRecording(was_);
    database_->setDbmod(dbmod_);
  }

 private:
  // The order matters: members are initialised as declared here, and was_ is read through undo_.
  KrDbDatabase* database_;
  KrDbUndoController* undo_;
  bool was_;
  int dbmod_;
};

}  // namespace

void Korv::App::Detail::SetLongTransactionManager(KrApLongTransactionManager* manager) noexcept {
  theManager = manager;
}

KrApLongTransactionManager* krapLongTransactionManagerPtr() { return theManager; }

KrApLongTransactionManager::~KrApLongTransactionManager() = default;

void KrApLongTransactionManager::addReactor(KrApLongTransactionReactor* reactor) {
  // A reactor added twice is kept once, so it hears each notification once.
  if (reactor != nullptr && std::find(reactors_.begin(), reactors_.end(), reactor) == reactors_.end()) {
    reactors_.push_back(reactor);
  }
}

void KrApLongTransactionManager::removeReactor(KrApLongTransactionReactor* reactor) {
  reactors_.erase(std::remove(reactors_.begin(), reactors_.end(), reactor), reactors_.end());
}

template <typename F>
void KrApLongTransactionManager::Tell(KrDbObjectId id, F notification) {
  KrDbLongTransaction* transaction = nullptr;
  if (krdbOpenObject(transaction, id, KrDb::kForRead) != Korv::eOk) return;
  // Reactors may add or remove reactors while being told, so the loop runs over a copy and checks
  // each against the live list. If A, B and C are registered and A removes B, B is skipped and C
  // is still told; one added meanwhile waits for the next notification.
  std::vector<KrApLongTransactionReactor*> const snapshot = reactors_;
  for (KrApLongTransactionReactor* const reactor : snapshot) {
    if (std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end()) {
      (reactor->*notification)(*transaction);
    }
  }
  transaction->close();
}

Korv::ErrorStatus KrApLongTransactionManager::checkOut(KrDbObjectId& id, KrApDocument* document, int type,
                                                       std::wstring const& name) {
  id = KrDbObjectId();
  if (document == nullptr || document->database() == nullptr) return Korv::eNoDocument;
  if (!currentLongTransactionFor(document).isNull()) return Korv::eInvalidInput;
  KrDbDatabase* const database = document->database();
  {
    // Declared first, so destroyed last, after the object is closed. The block ends before the
    // reactors are told, so this guard does not keep their own changes out of undo.
    UndoOff const undoOff(database);
    // Owned here until the database accepts it, so a failed add deletes it on return.
    auto transaction = std::make_unique<KrDbLongTransaction>(type, name);
    Korv::ErrorStatus const status = database->addKrDbObject(id, transaction.get());
    if (status != Korv::eOk) return status;
    KrDbObject* const added = transaction.release();  // the database's now
    KrDbDatabase::markObjectNonPersistent(id, true);
    added->close();
  }
  // Noted before the reactors are told, so that currentLongTransactionFor already answers the id
  // inside beginCheckOut.
  running_.push_back({document, id});
  Tell(id, &KrApLongTransactionReactor::beginCheckOut);
  Tell(id, &KrApLongTransactionReactor::endCheckOut);
  return Korv::eOk;
}

Korv::ErrorStatus KrApLongTransactionManager::End(KrApDocument* document, bool checkIn) {
  auto const found = std::find_if(running_.begin(), running_.end(),
                                  [document](Running const& entry) { return entry.document == document; });
  if (found == running_.end()) return Korv::eInvalidInput;
  // Copied out because a reactor may start a transaction in another document, and growing running_
  // would invalidate found.
  KrDbObjectId const id = found->id;
  if (checkIn) {
    Tell(id, &KrApLongTransactionReactor::beginCheckIn);
    Tell(id, &KrApLongTransactionReactor::endCheckIn);
  } else {
    Tell(id, &KrApLongTransactionReactor::abortLongTransaction);
  }
  running_.erase(std::find_if(running_.begin(), running_.end(),
                              [id](Running const& entry) { return entry.id == id; }));
  KrDbObject* object = nullptr;
  // A document without a database, or an object that cannot be opened, skips the erase; the
  // transaction has ended all the same and the answer is eOk.
  if (document->database() != nullptr && krdbOpenObject(object, id, KrDb::kForWrite) == Korv::eOk) {
    UndoOff const undoOff(document->database());
    object->erase();
    object->close();
  }
  return Korv::eOk;
}

Korv::ErrorStatus KrApLongTransactionManager::checkIn(KrApDocument* document) { return End(document, true); }

Korv::ErrorStatus KrApLongTransactionManager::abortLongTransaction(KrApDocument* document) {
  return End(document, false);
}

KrDbObjectId KrApLongTransactionManager::currentLongTransactionFor(KrApDocument const* document) const {
  for (Running const& entry : running_) {
    if (entry.document == document) return entry.id;
  }
  return KrDbObjectId();
}
