#pragma once

// The host's mechanical engine marks a drawing modified when it merely
// looks at it; this clears that mark again.

#include "xrefservice/export.h"

namespace ZdxUtil {

// When the drawing counts as modified (DBMOD is not 0) and the mechanical
// engine is present, clears the working drawing's modification state. Does
// nothing when DBMOD cannot be read; throws std::range_error ("resbuf.
// restype is not RTSHORT") when the host answers DBMOD with a value that is
// not a short.
KRX_API void CheckDBMOD();

}  // namespace ZdxUtil
