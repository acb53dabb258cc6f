/*
 * Checks calendar fields and converts them to and from a count of milliseconds around 1970. Both
 * directions pass through a whole number of days: DaysFromCivil makes it from a date,
 * CivilFromDays turns it back, and the time of day is added or split off separately. The way back
 * ends in the checking constructor, so its result obeys the same ranges as a time built from
 * fields. The weekday comes from the same day count.
 */
#include "host/util/date_time.h"

#include <string>

#include "host/util/exceptions.h"

namespace Util {

namespace {

bool IsLeapYear(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; the constructor checks it first.
int DaysInMonth(int year, int month) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
// (the well-known era-based conversion: 400-year eras of 146097 days).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) noexcept {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 makes the division round down for negative years: -1 gives era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Days since 1 March. With March as month 0, April gives (153 + 2) / 5 = 31 and May (306 + 2) /
  // 5 = 61.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is the day count of 1970-01-01 from 0000-03-01, so that date gives 4 * 146097 + 135080
  // - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

// The inverse of DaysFromCivil; the two must keep the same offset and the same March-based year.
CivilDate CivilFromDays(std::int64_t days) noexcept {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on an era's final day:
  // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Day 30 gives 152 / 153 = 0, still March; day 31 gives 157 / 153 = 1, April.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// Floor division, so that times before 1970 fall on the right day.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) noexcept {
  const std::int64_t quotient = value / divisor;
  // C++ division truncates toward zero, so -1 ms would fall on day 0; the correction makes it day
  // -1. The divisor must be positive.
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

[[noreturn]] void ThrowOutOfRange(char const* field, int value) {
  throw Exceptions::ManagedException(L"The " + std::wstring(field, field + std::char_traits<char>::length(field)) +
                                     L" " + std::to_wstring(value) + L" is out of range for a date and time.");
}

}  // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  if (year < 1 || year > 9999) ThrowOutOfRange("year", year);
  if (month < 1 || month > 12) ThrowOutOfRange("month", month);
  // Comes after the year and month checks, because DaysInMonth relies on them.
  if (day < 1 || day > DaysInMonth(year, month)) ThrowOutOfRange("day", day);
  if (hour < 0 || hour > 23) ThrowOutOfRange("hour", hour);
  if (minute < 0 || minute > 59) ThrowOutOfRange("minute", minute);
  if (second < 0 || second > 59) ThrowOutOfRange("second", second);
  if (millisecond < 0 || millisecond > 999) ThrowOutOfRange("millisecond", millisecond);
  year_ = year;
  month_ = month;
  day_ = day;
  hour_ = hour;
  minute_ = minute;
  second_ = second;
  millisecond_ = millisecond;
}

int DateTime::DayOfWeek() const noexcept {
  // 1970-01-01 was a Thursday (4).
  const std::int64_t days = DaysFromCivil(year_, month_, day_);
  // The remainder is negative before 1970, hence the 7 added: day -1 gives (-1 + 7 + 4) % 7 = 3, a
  // Wednesday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::int64_t DateTime::ToUnixMilliseconds() const noexcept {
  return DaysFromCivil(year_, month_, day_) * kMillisecondsPerDay +
         ((hour_ * 60 + minute_) * 60 + second_) * std::int64_t{1000} + millisecond_;
}

DateTime DateTime::FromUnixMilliseconds(std::int64_t milliseconds) {
  static const std::int64_t kFirst = DaysFromCivil(1, 1, 1) * kMillisecondsPerDay;
  // The first millisecond of year 10000, itself refused, so the last one of 9999 still passes.
  static const std::int64_t kEnd = DaysFromCivil(10000, 1, 1) * kMillisecondsPerDay;
  if (milliseconds < kFirst || milliseconds >= kEnd) {
    throw Exceptions::ManagedException(L"The time " + std::to_wstring(milliseconds) +
                                       L" ms after 1970-01-01 is outside the years 1 to 9999.");
  }
  const std::int64_t days = FloorDiv(milliseconds, kMillisecondsPerDay);
  // Never negative, as the days were rounded down: -1 ms leaves 86399999, which is 23:59:59.999 on
  // 1969-12-31.
  std::int64_t rest = milliseconds - days * kMillisecondsPerDay;
  const CivilDate date = CivilFromDays(days);
  const int millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  const int second = static_cast<int>(rest % 60);
  rest /= 60;
  const int minute = static_cast<int>(rest % 60);
  const int hour = static_cast<int>(rest / 60);
  return DateTime(static_cast<int>(date.year), date.month, date.day, hour, minute, second, millisecond);
}

SYSTEMTIME ToSystemTime(DateTime const& time) {
  SYSTEMTIME result{};
  result.wYear = static_cast<WORD>(time.Year());
  result.wMonth = static_cast<WORD>(time.Month());
  result.wDayOfWeek = static_cast<WORD>(time.DayOfWeek());
  result.wDay = static_cast<WORD>(time.Day());
  result.wHour = static_cast<WORD>(time.Hour());
  result.wMinute = static_cast<WORD>(time.Minute());
  result.wSecond = static_cast<WORD>(time.Second());
  result.wMilliseconds = static_cast<WORD>(time.Millisecond());
  return result;
}

}  // namespace Util
