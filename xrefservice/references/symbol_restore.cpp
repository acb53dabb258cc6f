/*
 * Switches a reference database to its own symbol names and back, with restored_ deciding whether
 * there is anything to hand back, so calling forward() by hand leaves the destructor nothing to
 * do.
 */
#include "xrefservice/references/symbol_restore.h"

#include "host/db/database.h"

namespace ZdxUtil {

KrMeSymbolRestore::KrMeSymbolRestore(KrDbDatabase* database) : database_(database) {
  if (database_ != nullptr && !database_->xrefBlockId().isNull()) {
    restored_ = database_->restoreOriginalXrefSymbols() == Korv::eOk;
  }
}

KrMeSymbolRestore::~KrMeSymbolRestore() { static_cast<void>(KrMeSymbolRestore::forward()); }

Korv::ErrorStatus KrMeSymbolRestore::restore(KrDbDatabase* database) {
  if (restored_ || database == nullptr) return Korv::eOk;
  database_ = database;
  if (database_->xrefBlockId().isNull()) return Korv::eOk;
  Korv::ErrorStatus const status = database_->restoreOriginalXrefSymbols();
  restored_ = status == Korv::eOk;
  return status;
}

Korv::ErrorStatus KrMeSymbolRestore::forward() {
  if (!restored_ || database_ == nullptr) return Korv::eOk;
  // Cleared before the host is asked, so a failed forward is not tried again by the destructor.
  restored_ = false;
  return database_->restoreForwardingXrefSymbols();
}

}  // namespace ZdxUtil
