/*
 * Brackets a scope with pushDbmod and popDbmod on one document.
 */
#include "hostutil/auto_push_pop_dbmod.h"

#include "host/app/document.h"

namespace KrxUtil {

AutoPushPopDBMOD::AutoPushPopDBMOD(KrApDocument& document) : document_(&document) {
  static_cast<void>(document_->pushDbmod());
}

// Uses the stored pointer, so the document must outlive this object.
AutoPushPopDBMOD::~AutoPushPopDBMOD() { static_cast<void>(document_->popDbmod()); }

}  // namespace KrxUtil
