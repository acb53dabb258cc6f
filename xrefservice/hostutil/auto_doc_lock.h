#pragma once

// A scoped write lock on a document, for work done on a drawing from
// outside a host command (a modeless dialogue, a callback, a request).
//
// The constructor locks the document for writing unless a write lock is
// held on it already (then nothing is taken, and the status is eOk); the
// destructor, or an earlier unlockDocument(), gives back the lock this
// guard took, once. With keepUndo false the database's undo recording is
// off from construction to unlocking, whether or not a lock was taken, and
// then as it was before.
//
// getLockStatus(): eOk; 330 (Korv::eNoDocument) when there is no document or
// no document manager; 16 for a null id; 124 for an object without a
// database; else the document manager's lock status. Never throws. Not
// copyable. Main thread only.

#include "host/db/object_id.h"
#include "host/rx/error_status.h"
#include "xrefservice/export.h"
#include "xrefservice/hostutil/undo_switch.h"

class KrApDocument;

namespace Coffra {

class KRX_API AutoDocLock {
 public:
  explicit AutoDocLock(KrApDocument* document, bool keepUndo = true);
  // The document that shows the object's database.
  explicit AutoDocLock(const KrDbObjectId& id, bool keepUndo = true);
  AutoDocLock(AutoDocLock const&) = delete;
  AutoDocLock& operator=(AutoDocLock const&) = delete;
  ~AutoDocLock();

  // Gives back what the constructor took; later calls do nothing. The guard
  // never locks again.
  void unlockDocument();
  Korv::ErrorStatus getLockStatus() const noexcept { return status_; }

 private:
  void lockDocument();

  Korv::ErrorStatus status_ = static_cast<Korv::ErrorStatus>(2);
  KrApDocument* document_ = nullptr;
  bool locked_ = false;
  bool keepUndo_ = true;
  bool released_ = false;
  KrxUtil::Detail::UndoSwitch undo_;
};

}  // namespace Coffra
