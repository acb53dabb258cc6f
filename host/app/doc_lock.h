#pragma once

// A scoped document lock: locks the document (the current one when none is
// given) in the constructor and unlocks it in the destructor, when the lock
// was granted. lockStatus() says whether it was. Not copyable.

#include "host/app/app_status.h"
#include "host/app/document_manager.h"

class KrAxDocLock {
 public:
  explicit KrAxDocLock(KrApDocument* document = nullptr, int lockMode = KrAp::kDocLockWrite) {
    KrApDocManager* const manager = krDocManagerPtr();
    if (manager == nullptr) return;
    document_ = document != nullptr ? document : manager->curDocument();
    status_ = document_ != nullptr ? manager->lockDocument(document_, lockMode) : Korv::eNoDocument;
  }
  KrAxDocLock(KrAxDocLock const&) = delete;
  KrAxDocLock& operator=(KrAxDocLock const&) = delete;
  ~KrAxDocLock() {
    KrApDocManager* const manager = krDocManagerPtr();
    if (status_ == Korv::eOk && manager != nullptr) manager->unlockDocument(document_);
  }

  Korv::ErrorStatus lockStatus() const noexcept { return status_; }
  KrApDocument* document() const noexcept { return document_; }

 private:
  KrApDocument* document_ = nullptr;
  Korv::ErrorStatus status_ = Korv::eNoDocument;
};
