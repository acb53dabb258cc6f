#pragma once

// Silences the host for the guard's lifetime: command echo (CMDECHO) off
// and the host's message display off, each put back as found at the end
// (display back on only when it was on at construction). Not copyable.
// Main thread only.

#include "xrefservice/hostutil/auto_sys_var.h"
#include "xrefservice/export.h"

namespace KrxUtil {

class KRX_API QuellMessages {
 public:
  QuellMessages();
  QuellMessages(QuellMessages const&) = delete;
  QuellMessages& operator=(QuellMessages const&) = delete;
  ~QuellMessages();

 private:
  AutoSysVar echo_;
  bool displayWasOn_;
};

}  // namespace KrxUtil
