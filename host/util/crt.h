#pragma once

// Start and end of the host utility library's run time in a module. A module
// calls the first when it is loaded and the second before the host quits;
// the pair may be called more than once, and only the first start and the
// last end do anything.

#include "host/export.h"

extern "C" {
KORV_HOST_API void krXrefUtilCrtInitialize();
KORV_HOST_API void krXrefUtilCrtTerminate();
}
