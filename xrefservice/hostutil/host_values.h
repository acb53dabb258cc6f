#pragma once

// Host values in the system's own terms. Main thread only.

#include <string>

#include "xrefservice/export.h"

class KrApDocument;
class KrDbDate;
namespace Util {
class DateTime;
}

namespace KrxUtil {

// The document's file name as the host reports it (empty for a drawing
// never saved).
KRX_API std::wstring FileName(KrApDocument const& document);

// The date as the utility library's date-time, from its year, month, day,
// hour, minute and second (the milliseconds are dropped). The host's zero
// date ("no date") gives the smallest date-time, 0001-01-01 00:00:00; any
// other date outside the date-time's range throws the utility library's
// exception.
KRX_API Util::DateTime ToDateTime(KrDbDate const& date);

}  // namespace KrxUtil
