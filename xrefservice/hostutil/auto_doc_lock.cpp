/*
 * Locks a document for writing and, on request, stops undo recording until release. lockDocument()
 * notes in locked_ whether this guard took the lock, and unlockDocument() gives back only that.
 * Recording stops before the lock is asked for and resumes after it is returned.
 */
#include "xrefservice/hostutil/auto_doc_lock.h"

#include "host/app/app_status.h"
#include "host/app/document_manager.h"

namespace Coffra {

AutoDocLock::AutoDocLock(KrApDocument* document, bool keepUndo) : document_(document), keepUndo_(keepUndo) {
  lockDocument();
}

AutoDocLock::AutoDocLock(const KrDbObjectId& id, bool keepUndo) : keepUndo_(keepUndo) {
  if (id.isNull()) {
    status_ = Korv::eNullObjectId;
    return;
  }
  KrDbDatabase* const database = id.database();
  if (database == nullptr) {
    status_ = Korv::eNoDatabase;
    return;
  }
  // Without a manager document_ stays null, which lockDocument() reports as eNoDocument.
  if (KrApDocManager const* const manager = krDocManagerPtr()) document_ = manager->document(database);
  lockDocument();
}

AutoDocLock::~AutoDocLock() { unlockDocument(); }

void AutoDocLock::lockDocument() {
  released_ = false;
  KrApDocManager* const manager = krDocManagerPtr();
  if (document_ == nullptr || manager == nullptr) {
    status_ = Korv::eNoDocument;
    return;
  }
  // Done before the mode is looked at, so recording also stops when a lock is already held or is
  // refused.
  if (!keepUndo_) undo_.Off(*document_);
  int const mode = document_->lockMode();
  if (mode == KrAp::kDocLockNone || mode == KrAp::kDocUnlocked || mode == KrAp::kDocLockRead) {
    status_ = manager->lockDocument(document_, KrAp::kDocLockWrite, nullptr, nullptr, false);
    locked_ = status_ == Korv::eOk;
  } else {
    status_ = Korv::eOk;  // already locked for writing: nothing to take
    locked_ = false;
  }
}

void AutoDocLock::unlockDocument() {
  if (released_) return;
  // Set before the checks below, so a later call does nothing even if this one returns early.
  released_ = true;
  KrApDocManager* const manager = krDocManagerPtr();
  // A document closed meanwhile is gone, with its lock and its database.
  if (document_ == nullptr || manager == nullptr || !manager->isDocument(document_)) return;
  if (locked_) {
    manager->unlockDocument(document_);
    locked_ = false;
  }
  if (!keepUndo_) undo_.Restore(*document_);
}

}  // namespace Coffra
