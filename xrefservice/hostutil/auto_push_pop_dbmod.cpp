#include "xrefservice/hostutil/auto_push_pop_dbmod.h"

#include "host/app/document.h"
#include "host/app/document_manager.h"

namespace KrxUtil {

AutoPushPopDBMOD::AutoPushPopDBMOD(KrApDocument& document) : document_(&document) {
  static_cast<void>(document_->pushDbmod());
}

AutoPushPopDBMOD::~AutoPushPopDBMOD() {
  // A document closed meanwhile has nothing left to restore.
  KrApDocManager* const manager = krDocManagerPtr();
  if (manager != nullptr && manager->isDocument(document_)) static_cast<void>(document_->popDbmod());
}

}  // namespace KrxUtil
