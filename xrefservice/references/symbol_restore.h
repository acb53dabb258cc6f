#pragma once

// A scoped guard that gives a reference database back its own symbol names
// (as its file has them) and hands them back to the host drawing's view
// when it goes: for work, such as the mechanical engine's, that must see a
// reference drawing as its own file has it.
//
// Restored is set only after a successful restore and cleared by a
// forward, so one restore is matched by at most one forward; a guard made
// without a database, or on one that is not loaded as a reference, never
// forwards. The database must outlive the guard (a reload destroys a
// reference's database: end the guard first). Copies copy the state as it is: a copy destroyed while
// restored forwards too (the host's forward is harmless when repeated).
// Main thread only.

#include "host/rx/error_status.h"
#include "xrefservice/export.h"

class KrDbDatabase;

namespace ZdxUtil {

class KRX_API KrMeSymbolRestore {
 public:
  KrMeSymbolRestore() = default;
  // Restores at once when `database` is a reference database.
  explicit KrMeSymbolRestore(KrDbDatabase* database);
  KrMeSymbolRestore(const KrMeSymbolRestore&) = default;
  KrMeSymbolRestore& operator=(const KrMeSymbolRestore&) = default;
  // Forwards, as forward(), the status dropped.
  virtual ~KrMeSymbolRestore();

  // Nothing (eOk) when restored already or for null. Else works on
  // `database` from now on: eOk when it is not a reference database, else
  // the host's status of the restore.
  virtual Korv::ErrorStatus restore(KrDbDatabase* database);
  // Hands the symbols back: eOk when nothing is restored, else the host's
  // status (restored is cleared either way).
  virtual Korv::ErrorStatus forward();

  bool isRestored() const noexcept { return restored_; }

 private:
  bool restored_ = false;
  KrDbDatabase* database_ = nullptr;
};

}  // namespace ZdxUtil
