/*
 * Keeps the nested transactions of one database as a stack and settles what becomes of their
 * objects when one finishes. A get goes to the innermost transaction, which opens the object
 * unless some transaction on the stack already holds it. Ending merges held objects and records
 * into the parent, or closes the objects when there is no parent; aborting plays the records
 * backwards and then closes. In each transaction a list keeps the order while a set answers
 * membership, so the two must be changed together unless a mismatch is meant.
 */
#include "host/db/transaction_manager.h"

#include "host/db/database.h"
#include "host/db/object_access.h"
#include "host/db/object_table.h"

using Korv::Db::ObjectAccess;
using Korv::Db::ObjectState;
using Korv::Db::ObjectTable;

KrDbTransaction::KrDbTransaction(KrDbDatabase* database, KrDbTransactionManager* manager)
    : database_(database), manager_(manager) {}

KrDbTransaction::~KrDbTransaction() = default;

Korv::ErrorStatus KrDbTransaction::getObject(KrDbObject*& object, KrDbObjectId id, KrDb::OpenMode mode,
                                             bool openErased) {
  object = nullptr;
  if (id.isNull()) return Korv::eNullObjectId;
  KrDbObject* const found = ObjectTable::Find(id);
  if (found == nullptr) return Korv::eUnknownObjectId;
  if (found->database() != database_) return Korv::eWrongDatabase;
  // An object held at any level is shared, not opened again or listed here, so it is closed once,
  // by way of its first holder.
  if (manager_->Holder(id) != nullptr) {
    if (found->isErased() && !openErased) return Korv::eWasErased;
    // A request for read leaves an object that is already open for write as it is.
    if (mode == KrDb::kForWrite && !found->isWriteEnabled()) {
      if (Korv::ErrorStatus const status = found->upgradeOpen(); status != Korv::eOk) return status;
    }
    object = found;
    return Korv::eOk;
  }
  KrDb::OpenMode const openMode = mode == KrDb::kForWrite ? KrDb::kForWrite : KrDb::kForRead;
  if (Korv::ErrorStatus const status = krdbOpenObject(object, id, openMode, openErased); status != Korv::eOk) {
    return status;
  }
  // Noted only after a successful open, so a failed one leaves nothing to close.
  held_.push_back(id);
  heldSet_.insert(id.value());
  return Korv::eOk;
}

KrDbTransactionManager::KrDbTransactionManager(KrDbDatabase* database) : database_(database) {}

KrDbTransactionManager::~KrDbTransactionManager() {
  // A database destroyed with transactions still active: their objects are
  // closed as by an end, without taking anything back.
  while (!stack_.empty()) endTransaction();
}

KrDbTransaction* KrDbTransactionManager::startTransaction() {
  // The constructor is private, so std::make_unique could not call it.
  stack_.push_back(std::unique_ptr<KrDbTransaction>(new KrDbTransaction(database_, this)));
  return stack_.back().get();
}

KrDbTransaction* KrDbTransactionManager::topTransaction() const noexcept {
  return stack_.empty() ? nullptr : stack_.back().get();
}

KrDbTransaction* KrDbTransactionManager::Holder(KrDbObjectId id) const {
  for (auto const& transaction : stack_) {
    if (transaction->heldSet_.count(id.value()) != 0) return transaction.get();
  }
  return nullptr;
}

Korv::ErrorStatus KrDbTransactionManager::getObject(KrDbObject*& object, KrDbObjectId id, KrDb::OpenMode mode,
                                                    bool openErased) {
  object = nullptr;
  if (stack_.empty()) return Korv::eNoActiveTransactions;
  return stack_.back()->getObject(object, id, mode, openErased);
}

Korv::ErrorStatus KrDbTransactionManager::endTransaction() {
  if (stack_.empty()) return Korv::eNoActiveTransactions;
  // Popped first so that back() is the parent; the local pointer keeps the lists alive until
  // return.
  std::unique_ptr<KrDbTransaction> const ended = std::move(stack_.back());
  stack_.pop_back();
  if (!stack_.empty()) {
    KrDbTransaction& parent = *stack_.back();
    for (KrDbObjectId const id : ended->held_) {
      // An object the parent holds already is not listed twice, which would close it twice.
      if (parent.heldSet_.insert(id.value()).second) parent.held_.push_back(id);
    }
    for (ObjectState const& state : ended->records_) {
      // The parent's earlier record wins: if a value went from 1 to 2 in the parent and to 3 in
      // the inner one, aborting the parent must restore 1, not 2. Appends are passed on without
      // being entered in recorded_.
      if (state.kind == ObjectState::Kind::kAppended || parent.recorded_.insert(state.id.value()).second) {
        parent.records_.push_back(state);
      }
    }
    return Korv::eOk;
  }
  for (auto id = ended->held_.rbegin(); id != ended->held_.rend(); ++id) {
    if (KrDbObject* const object = ObjectTable::Find(*id); object != nullptr && ObjectAccess::IsCounted(*object)) {
      object->close();
    }
  }
  return Korv::eOk;
}

Korv::ErrorStatus KrDbTransactionManager::abortTransaction() {
  if (stack_.empty()) return Korv::eNoActiveTransactions;
  std::unique_ptr<KrDbTransaction> const aborted = std::move(stack_.back());
  stack_.pop_back();
  // Newest first, so later changes are taken back before the ones they built on.
  for (auto record = aborted->records_.rbegin(); record != aborted->records_.rend(); ++record) {
    KrDbObject* const object = ObjectTable::Find(record->id);
    if (object == nullptr) continue;
    if (record->kind == ObjectState::Kind::kAppended) {
      // The id stays in held_, but its absence from the set makes the closing loop below skip it.
      aborted->heldSet_.erase(record->id.value());
      ObjectAccess::UnAppend(*object);
    } else {
      // The last argument is true when this transaction does not hold the object, for instance
      // because an outer one does; the loop below will not close it then.
      ObjectAccess::Restore(*object, *record, aborted->heldSet_.count(record->id.value()) == 0);
    }
  }
  for (auto id = aborted->held_.rbegin(); id != aborted->held_.rend(); ++id) {
    if (aborted->heldSet_.count(id->value()) == 0) continue;
    if (KrDbObject* const object = ObjectTable::Find(*id); object != nullptr && ObjectAccess::IsCounted(*object)) {
      ObjectAccess::CloseCancelled(*object);
    }
  }
  return Korv::eOk;
}
