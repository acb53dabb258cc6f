#pragma once

// A scoped opener of one host object of class T, shared by the reference
// kinds that live as definition objects (raster images, point clouds,
// models, their dictionaries).
//
// It opens the object directly first. When that is refused (the object is
// open for write elsewhere, say inside a command), it falls back to the
// current document's transaction: the top transaction when there is one,
// else one it starts itself and ends again when it is destroyed. An object
// the transaction hands out that is not a T counts as none.
//
//   ZdxUtil::ObjectPointer<KrDbRasterImageDef> const definition(id, KrDb::kForRead);
//   if (!definition.hasObject()) return definition.openStatus();
//   definition->isLoaded();
//
// The destructor ends a transaction this opener started and closes a
// directly opened object, on every path out of the scope. Not copyable, not
// movable (it stands for one open of one scope).

#include "host/app/document.h"
#include "host/app/document_manager.h"
#include "host/db/object.h"
#include "host/db/object_id.h"
#include "host/db/open_mode.h"
#include "host/db/transaction_manager.h"
#include "host/rx/error_status.h"

namespace ZdxUtil {

template <typename T>
class ObjectPointer {
 public:
  ObjectPointer(KrDbObjectId id, KrDb::OpenMode mode, bool openErased = false) {
    openStatus_ = krdbOpenObject(direct_, id, mode, openErased);
    if (openStatus_ == Korv::eOk) return;
    direct_ = nullptr;
    KrApDocManager* const documents = krDocManagerPtr();
    KrApDocument* const document = documents != nullptr ? documents->curDocument() : nullptr;
    KrDbTransactionManager* const transactions = document != nullptr ? document->transactionManager() : nullptr;
    if (transactions == nullptr) return;
    transaction_ = transactions->topTransaction();
    if (transaction_ == nullptr) {
      transaction_ = transactions->startTransaction();
      if (transaction_ == nullptr) return;
      started_ = transactions;
    }
    KrDbObject* got = nullptr;
    if (transaction_->getObject(got, id, mode, openErased) == Korv::eOk && got != nullptr &&
        got->isKindOf(T::desc())) {
      viaTransaction_ = static_cast<T*>(got);
      return;
    }
    if (started_ != nullptr) EndStartedTransaction();
  }

  ObjectPointer(ObjectPointer const&) = delete;
  ObjectPointer& operator=(ObjectPointer const&) = delete;

  ~ObjectPointer() {
    viaTransaction_ = nullptr;
    if (started_ != nullptr) EndStartedTransaction();
    if (direct_ != nullptr) {
      if (!direct_->objectId().isNull()) {
        direct_->close();
      } else {
        delete direct_;
      }
      direct_ = nullptr;
    }
    openStatus_ = Korv::eNullObjectPointer;
  }

  // The directly opened object when the direct open succeeded, else the
  // one the transaction gave (null when none did).
  T* object() const noexcept { return openStatus_ == Korv::eOk ? direct_ : viaTransaction_; }
  T* operator->() const noexcept { return object(); }
  bool hasObject() const noexcept { return object() != nullptr; }
  // The status of the direct open.
  Korv::ErrorStatus openStatus() const noexcept { return openStatus_; }
  // True when the object came through the document's transaction.
  bool isViaTransaction() const noexcept { return openStatus_ != Korv::eOk && viaTransaction_ != nullptr; }
  // True while this opener holds a transaction it started itself.
  bool startedTransaction() const noexcept { return started_ != nullptr; }

 private:
  // Ends the transaction this opener started, on the manager it started it
  // on (the current document may have changed since), and only while it is
  // still that manager's innermost one: ending another's would close
  // objects its owner still uses.
  void EndStartedTransaction() noexcept {
    if (started_->topTransaction() == transaction_) started_->endTransaction();
    started_ = nullptr;
    transaction_ = nullptr;
  }

  KrDbTransactionManager* started_ = nullptr;
  KrDbTransaction* transaction_ = nullptr;
  T* viaTransaction_ = nullptr;
  T* direct_ = nullptr;
  Korv::ErrorStatus openStatus_ = Korv::eNullObjectPointer;
};

}  // namespace ZdxUtil
