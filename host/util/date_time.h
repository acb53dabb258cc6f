#pragma once

// A calendar time of the host utility library, in the proleptic Gregorian
// calendar, to the millisecond. It carries no time zone: the function that
// makes one says whether it is universal or local time.

#include <compare>
#include <cstdint>

#include "host/export.h"
#include "host/platform/win_types.h"

namespace Util {

class KORV_HOST_API DateTime {
 public:
  // 0001-01-01 00:00:00.000, the smallest time.
  DateTime() noexcept = default;
  // Throws Util::Exceptions::ManagedException when a field is out of its
  // range (month 1-12, a day of that month, hour 0-23, minute and second
  // 0-59, millisecond 0-999, year 1-9999).
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);

  int Year() const noexcept { return year_; }
  int Month() const noexcept { return month_; }
  int Day() const noexcept { return day_; }
  int Hour() const noexcept { return hour_; }
  int Minute() const noexcept { return minute_; }
  int Second() const noexcept { return second_; }
  int Millisecond() const noexcept { return millisecond_; }
  // 0 = Sunday.
  int DayOfWeek() const noexcept;

  // Milliseconds since 1970-01-01 00:00:00 (negative before it), and back.
  // The two agree for every time from year 1 to 9999; a value outside that
  // range throws Util::Exceptions::ManagedException.
  std::int64_t ToUnixMilliseconds() const noexcept;
  static DateTime FromUnixMilliseconds(std::int64_t milliseconds);

  friend auto operator<=>(DateTime const&, DateTime const&) = default;

 private:
  int year_ = 1;
  int month_ = 1;
  int day_ = 1;
  int hour_ = 0;
  int minute_ = 0;
  int second_ = 0;
  int millisecond_ = 0;
};

// The same fields as a SYSTEMTIME, day of week included.
KORV_HOST_API SYSTEMTIME ToSystemTime(DateTime const& time);

}  // namespace Util
