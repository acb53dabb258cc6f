#pragma once

// Keeps the document's modification state (DBMOD) as it was across work
// the user did not ask for: the constructor saves it, the destructor puts
// it back (the host's pushDbmod / popDbmod; statuses dropped). Not copyable.
// Main thread only.

#include "xrefservice/export.h"

class KrApDocument;

namespace KrxUtil {

class KRX_API AutoPushPopDBMOD {
 public:
  explicit AutoPushPopDBMOD(KrApDocument& document);
  AutoPushPopDBMOD(AutoPushPopDBMOD const&) = delete;
  AutoPushPopDBMOD& operator=(AutoPushPopDBMOD const&) = delete;
  ~AutoPushPopDBMOD();

 private:
  KrApDocument* document_;
};

}  // namespace KrxUtil
