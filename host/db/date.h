#pragma once

// The host's calendar date and time of day, to the millisecond: a small value
// type that records carry (a file's last-write time) and that converts
// between universal and local time.
//
// A date whose every field is 0 is the zero date: it stands for "no date"
// (the host hands it out for a time it does not know). The zero date is not a
// calendar day; the conversions leave it as it is.
//
// Fields are stored as given: nothing validates them. The conversions hand
// them to the C library, which normalises out-of-range fields (January 32nd
// becomes February 1st).

#include <compare>

#include "host/export.h"
#include "host/platform/win_types.h"

class KORV_HOST_API KrDbDate {
 public:
  // What a newly built date holds.
  enum InitialValue : int {
    kInitZero = 1,           // the zero date
    kInitLocalTime = 2,      // the current time in the local time zone
    kInitUniversalTime = 3,  // the current universal time
  };

  // The zero date.
  constexpr KrDbDate() noexcept = default;
  // An unknown kind gives the zero date.
  explicit KrDbDate(InitialValue initial);

  // Date part; the time of day is kept.
  void setDate(int month, int day, int year) noexcept;
  void getDate(int& month, int& day, int& year) const noexcept;

  // Time of day; the date is kept.
  void setTime(int hour, int minute, int second, int millisecond) noexcept;
  void getTime(int& hour, int& minute, int& second, int& millisecond) const noexcept;

  // Date and time of day from the platform's split time; its day of week is
  // not read. An all-zero SYSTEMTIME gives the zero date.
  void setTime(SYSTEMTIME const& time) noexcept;
  // Date and time of day into the platform's split time, with the day of
  // week of the date (0 = Sunday). The zero date gives an all-zero SYSTEMTIME.
  void getTime(SYSTEMTIME& time) const noexcept;

  constexpr int year() const noexcept { return year_; }
  constexpr int month() const noexcept { return month_; }
  constexpr int day() const noexcept { return day_; }
  constexpr int hour() const noexcept { return hour_; }
  constexpr int minute() const noexcept { return minute_; }
  constexpr int second() const noexcept { return second_; }
  constexpr int millisecond() const noexcept { return millisecond_; }

  constexpr bool isZero() const noexcept { return *this == KrDbDate(); }
  void setToZero() noexcept { *this = KrDbDate(); }

  // Reads this date as universal time and makes it the same instant in the
  // local time zone (TZ, read again on every call), or the reverse. A local
  // time that occurs twice (when clocks go back) or not at all (when they go
  // forward) is resolved as the C library's mktime resolves it. Milliseconds
  // are kept. The zero date stays zero; a date the C library cannot convert
  // is left unchanged.
  void universalToLocal();
  void localToUniversal();

  // Chronological for calendar dates (field by field, year first); the zero
  // date sorts before every date of year 1 or later.
  friend constexpr bool operator==(KrDbDate const&, KrDbDate const&) = default;
  friend constexpr auto operator<=>(KrDbDate const&, KrDbDate const&) = default;

 private:
  // Declaration order is the comparison order.
  int year_ = 0;
  int month_ = 0;
  int day_ = 0;
  int hour_ = 0;
  int minute_ = 0;
  int second_ = 0;
  int millisecond_ = 0;
};
