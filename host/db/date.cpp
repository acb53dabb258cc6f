/*
 * Stores a date and time of day as plain integers and converts them between universal and local
 * time through the C library. A conversion turns the fields into a std::tm, that into a time_t
 * instant, and the instant into a second std::tm for the other zone. Milliseconds travel beside
 * this path, since std::tm has no place for them. The fields are written back in the last step, so
 * a conversion that fails leaves the date unchanged.
 */
#include "host/db/date.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "host/platform/never_destroyed.h"

namespace {

// std::tm counts years from 1900 and months from 0, so February 2024 becomes tm_year 124 and
// tm_mon 1.
std::tm ToTm(KrDbDate const& date) {
  std::tm fields{};
  fields.tm_year = date.year() - 1900;
  fields.tm_mon = date.month() - 1;
  fields.tm_mday = date.day();
  fields.tm_hour = date.hour();
  fields.tm_min = date.minute();
  fields.tm_sec = date.second();
  return fields;
}

void SetFromTm(KrDbDate& date, std::tm const& fields, int millisecond) {
  date.setDate(fields.tm_mon + 1, fields.tm_mday, fields.tm_year + 1900);
  date.setTime(fields.tm_hour, fields.tm_min, fields.tm_sec, millisecond);
}

// 0 = Sunday, for the proleptic Gregorian calendar (Sakamoto's method).
int DayOfWeek(int year, int month, int day) {
  static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // Fields are stored unchecked, so a month outside 1 to 12 has to be stopped before it indexes
  // the table.
  if (month < 1 || month > 12) {
    return 0;
  }
  // January and February count as the end of the year before, which puts the leap day last. For 29
  // February 2024 the year becomes 2023 and the sum is 2023 + 505 - 20 + 5 + 3 + 29 = 2545, which
  // leaves 4 modulo 7: Thursday.
  if (month < 3) {
    --year;
  }
  // Integer division rounds toward zero; for negative years the quotient must round down, so -1 /
  // 4 becomes -1 instead of 0.
  auto const floorDiv = [](int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
  int const w =
      (year + floorDiv(year, 4) - floorDiv(year, 100) + floorDiv(year, 400) + kMonthOffset[month - 1] + day) % 7;
  return w < 0 ? w + 7 : w;
}

// The zone is read again when TZ changes, so a changed zone counts; not on
// every conversion, which would look at the zone file each time (one stat
// per file time shown, tens of thousands in a large project's report).
void ReadZoneIfChanged() {
  static Korv::Platform::NeverDestroyed<std::optional<std::string>> seen;
  static bool read = false;
  const char* const now = std::getenv("TZ");
  std::optional<std::string> current = now != nullptr ? std::optional<std::string>(now) : std::nullopt;
  // Without the flag, a first call with TZ unset would find two empty optionals equal and leave
  // tzset uncalled.
  if (read && current == *seen) return;
  tzset();
  *seen = std::move(current);
  read = true;
}

}  // namespace

KrDbDate::KrDbDate(InitialValue initial) {
  if (initial != kInitLocalTime && initial != kInitUniversalTime) {
    return;
  }
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  std::tm fields{};
  std::tm const* done = nullptr;
  if (initial == kInitLocalTime) {
    ReadZoneIfChanged();
    done = localtime_r(&now.tv_sec, &fields);
  } else {
    done = gmtime_r(&now.tv_sec, &fields);
  }
  // If the library cannot convert the time, the zero date from the member initialisers stands.
  if (done != nullptr) {
    SetFromTm(*this, fields, static_cast<int>(now.tv_nsec / 1000000));
  }
}

void KrDbDate::setDate(int month, int day, int year) noexcept {
  month_ = month;
  day_ = day;
  year_ = year;
}

void KrDbDate::getDate(int& month, int& day, int& year) const noexcept {
  month = month_;
  day = day_;
  year = year_;
}

void KrDbDate::setTime(int hour, int minute, int second, int millisecond) noexcept {
  hour_ = hour;
  minute_ = minute;
  second_ = second;
  millisecond_ = millisecond;
}

void KrDbDate::getTime(int& hour, int& minute, int& second, int& millisecond) const noexcept {
  hour = hour_;
  minute = minute_;
  second = second_;
  millisecond = millisecond_;
}

void KrDbDate::setTime(SYSTEMTIME const& time) noexcept {
  setDate(time.wMonth, time.wDay, time.wYear);
  setTime(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

void KrDbDate::getTime(SYSTEMTIME& time) const noexcept {
  time.wYear = static_cast<WORD>(year_);
  time.wMonth = static_cast<WORD>(month_);
  time.wDayOfWeek = isZero() ? 0 : static_cast<WORD>(DayOfWeek(year_, month_, day_));
  time.wDay = static_cast<WORD>(day_);
  time.wHour = static_cast<WORD>(hour_);
  time.wMinute = static_cast<WORD>(minute_);
  time.wSecond = static_cast<WORD>(second_);
  time.wMilliseconds = static_cast<WORD>(millisecond_);
}

void KrDbDate::universalToLocal() {
  // The library would normalise year 0, month 0, day 0 to 30 November of year -1, and the date
  // would no longer be zero.
  if (isZero()) {
    return;
  }
  std::tm fields = ToTm(*this);
  // -1 is also a real instant (one second before 1970): only errno tells.
  errno = 0;
  std::time_t const instant = timegm(&fields);
  if (instant == static_cast<std::time_t>(-1) && errno != 0) {
    return;
  }
  // localtime_r need not read TZ again; a changed zone must count.
  ReadZoneIfChanged();
  std::tm local{};
  if (localtime_r(&instant, &local) == nullptr) {
    return;
  }
  SetFromTm(*this, local, millisecond_);
}

void KrDbDate::localToUniversal() {
  if (isZero()) {
    return;
  }
  std::tm fields = ToTm(*this);
  fields.tm_isdst = -1;  // let the zone's rules say whether summer time applies
  tzset();
  errno = 0;
  std::time_t const instant = std::mktime(&fields);
  if (instant == static_cast<std::time_t>(-1) && errno != 0) {
    return;
  }
  std::tm universal{};
  if (gmtime_r(&instant, &universal) == nullptr) {
    return;
  }
  SetFromTm(*this, universal, millisecond_);
}
