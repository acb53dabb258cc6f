/*
 * Answers host values as plain strings and date-times, testing for the zero date before any field
 * reaches the date-time constructor.
 */
#include "xrefservice/hostutil/host_values.h"

#include "host/app/document.h"
#include "host/db/date.h"
#include "host/util/date_time.h"

namespace KrxUtil {

std::wstring FileName(KrApDocument const& document) { return document.fileName(); }

Util::DateTime ToDateTime(KrDbDate const& date) {
  if (date.isZero()) return Util::DateTime();
  return Util::DateTime(date.year(), date.month(), date.day(), date.hour(), date.minute(), date.second());
}

}  // namespace KrxUtil
