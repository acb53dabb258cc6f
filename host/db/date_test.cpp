/*
 * Checks the date type's zero value, its exchange with SYSTEMTIME, its ordering and its
 * conversions between universal and local time. Expected values are written out by hand, and most
 * conversion tests compare whole dates, so a change in an unrelated field fails too. Tests that
 * depend on the zone hold a ScopedTimeZone, because TZ belongs to the whole process and would
 * otherwise leak into the tests that run after them.
 */
#include "host/db/date.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

KrDbDate MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  KrDbDate date;
  date.setDate(month, day, year);
  date.setTime(hour, minute, second, ms);
  return date;
}

// Runs the test under a fixed time zone, and gives the process its own back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(char const* zone) {
    // The old value is copied into a string because the setenv below may invalidate the pointer
    // that getenv returned.
    if (char const* old = std::getenv("TZ")) {
      old_ = old;
    }
    setenv("TZ", zone, 1);
    // Changing the environment does not by itself change the zone the C library has loaded.
    tzset();
  }
  ScopedTimeZone(ScopedTimeZone const&) = delete;
  ScopedTimeZone& operator=(ScopedTimeZone const&) = delete;
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at all, in which case the destructor removes the variable instead of
  // setting it.
  std::optional<std::string> old_;
};

// Central European rules, written out so that no zone database is needed.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
// In this notation the offset is what must be added to local time to reach universal time, so EST5
// lies five hours behind and CET-1 one hour ahead. M3.2.0 means the second Sunday of March.
constexpr char kUsEastern[] = "EST5EDT,M3.2.0,M11.1.0";

TEST(KrDbDateTest, ZeroDateIsDefaultAndKindOneAndAllZeroSystemTime) {
  EXPECT_TRUE(KrDbDate().isZero());
  EXPECT_EQ(KrDbDate(KrDbDate::kInitZero), KrDbDate());

  // Starts with a value in all the fields, so one that setTime failed to overwrite would show.
  KrDbDate fromSystemTime = MakeDate(2024, 5, 6, 7, 8, 9, 10);
  fromSystemTime.setTime(SYSTEMTIME{});
  EXPECT_TRUE(fromSystemTime.isZero());

  SYSTEMTIME out;
  // Filled with ones beforehand, so the zeros checked below must have been written by getTime.
  out.wYear = out.wMonth = out.wDayOfWeek = out.wDay = 0xFFFF;
  out.wHour = out.wMinute = out.wSecond = out.wMilliseconds = 0xFFFF;
  KrDbDate().getTime(out);
  EXPECT_EQ(out.wYear, 0);
  EXPECT_EQ(out.wMonth, 0);
  EXPECT_EQ(out.wDayOfWeek, 0);
  EXPECT_EQ(out.wDay, 0);
  EXPECT_EQ(out.wHour, 0);
  EXPECT_EQ(out.wMinute, 0);
  EXPECT_EQ(out.wSecond, 0);
  EXPECT_EQ(out.wMilliseconds, 0);

  KrDbDate date = MakeDate(2024, 1, 1);
  EXPECT_FALSE(date.isZero());
  date.setToZero();
  EXPECT_TRUE(date.isZero());
}

TEST(KrDbDateTest, SystemTimeRoundTripGivesTheDayOfWeek) {
  // SYSTEMTIME puts the day of week third, before the day of the month: the first case passes 6
  // for 29 February 2024 and expects 4 back.
  struct Case {
    SYSTEMTIME in;
    WORD dayOfWeek;
  };
  // The day of week given in is not read: each case passes a wrong one.
  Case const cases[] = {
      {{2024, 2, 6, 29, 13, 45, 30, 999}, 4},  // a leap day, Thursday
      {{2000, 1, 0, 1, 0, 0, 0, 0}, 6},        // Saturday
      {{1601, 1, 3, 1, 0, 0, 0, 0}, 1},        // the platform's epoch, Monday
      {{9999, 12, 0, 31, 23, 59, 59, 999}, 5},
  };
  for (Case const& c : cases) {
    KrDbDate date;
    date.setTime(c.in);
    EXPECT_EQ(date.year(), c.in.wYear);
    EXPECT_EQ(date.month(), c.in.wMonth);
    EXPECT_EQ(date.day(), c.in.wDay);
    EXPECT_EQ(date.hour(), c.in.wHour);
    EXPECT_EQ(date.minute(), c.in.wMinute);
    EXPECT_EQ(date.second(), c.in.wSecond);
    EXPECT_EQ(date.millisecond(), c.in.wMilliseconds);

    SYSTEMTIME out{};
    date.getTime(out);
    EXPECT_EQ(out.wYear, c.in.wYear);
    EXPECT_EQ(out.wMonth, c.in.wMonth);
    EXPECT_EQ(out.wDay, c.in.wDay);
    EXPECT_EQ(out.wHour, c.in.wHour);
    EXPECT_EQ(out.wMinute, c.in.wMinute);
    EXPECT_EQ(out.wSecond, c.in.wSecond);
    EXPECT_EQ(out.wMilliseconds, c.in.wMilliseconds);
    EXPECT_EQ(out.wDayOfWeek, c.dayOfWeek) << c.in.wYear << "-" << c.in.wMonth << "-" << c.in.wDay;
  }
}

TEST(KrDbDateTest, SetDateAndSetTimeKeepTheOtherHalf) {
  KrDbDate date = MakeDate(2020, 3, 4, 5, 6, 7, 8);
  date.setDate(12, 31, 1999);
  EXPECT_EQ(date, MakeDate(1999, 12, 31, 5, 6, 7, 8));
  date.setTime(23, 0, 1, 2);
  EXPECT_EQ(date, MakeDate(1999, 12, 31, 23, 0, 1, 2));
  int month = 0, day = 0, year = 0;
  date.getDate(month, day, year);
  // Packs the three results into one number, so swapped outputs show: month and day exchanged
  // would give 19993112.
  EXPECT_EQ(year * 10000 + month * 100 + day, 19991231);
}

TEST(KrDbDateTest, ComparesChronologically) {
  // Each one later than the one before it; the differences sit in every
  // field, and each later one is smaller in every field after the one that
  // decides.
  KrDbDate const ordered[] = {
      KrDbDate(),
      MakeDate(1, 1, 1),
      MakeDate(1999, 12, 31, 23, 59, 59, 999),
      MakeDate(2000, 1, 1),
      MakeDate(2000, 1, 1, 0, 0, 0, 1),
      MakeDate(2000, 1, 1, 0, 0, 1, 0),
      MakeDate(2000, 1, 1, 0, 1, 0, 0),
      MakeDate(2000, 1, 1, 1, 0, 0, 0),
      MakeDate(2000, 1, 2, 0, 0, 0, 0),
      MakeDate(2000, 2, 1, 0, 0, 0, 0),
  };
  // Stops one short of the end because the body reads the next element; ten dates give nine pairs.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(ordered[i], ordered[i + 1]) << i;
    EXPECT_GT(ordered[i + 1], ordered[i]) << i;
    EXPECT_NE(ordered[i], ordered[i + 1]) << i;
    EXPECT_LE(ordered[i], ordered[i]) << i;
  }
}

TEST(KrDbDateTest, UniversalToLocalAndBackFollowTheZoneRules) {
  struct Case {
    char const* zone;
    KrDbDate universal;
    KrDbDate local;
  };
  // The rows give the same instant in both forms. In the second, 23:30:15 universal plus two hours
  // of summer time is 01:30:15 on the next day; in the sixth, 04:00 minus five hours falls back
  // from the leap day to 28 February.
  Case const cases[] = {
      {kCentralEurope, MakeDate(2024, 1, 15, 12, 0, 0, 250), MakeDate(2024, 1, 15, 13, 0, 0, 250)},
      // Summer time, across midnight.
      {kCentralEurope, MakeDate(2024, 7, 1, 23, 30, 15, 7), MakeDate(2024, 7, 2, 1, 30, 15, 7)},
      // Across the year.
      {kCentralEurope, MakeDate(2023, 12, 31, 23, 30), MakeDate(2024, 1, 1, 0, 30)},
      // The hour after the clocks went forward (02:00 local became 03:00).
      {kCentralEurope, MakeDate(2024, 3, 31, 1, 0), MakeDate(2024, 3, 31, 3, 0)},
      // West of Greenwich: back across the year.
      {kUsEastern, MakeDate(2024, 1, 1, 3, 0), MakeDate(2023, 12, 31, 22, 0)},
      {kUsEastern, MakeDate(2024, 2, 29, 4, 0), MakeDate(2024, 2, 28, 23, 0)},
      {"UTC0", MakeDate(2024, 6, 1, 12, 0), MakeDate(2024, 6, 1, 12, 0)},
  };
  for (Case const& c : cases) {
    // Lives until the end of the loop body, so both conversions below run under the same zone.
    ScopedTimeZone zone(c.zone);
    KrDbDate date = c.universal;
    date.universalToLocal();
    EXPECT_EQ(date, c.local) << c.zone << " " << c.universal.year() << "-" << c.universal.month();
    // Starts from the converted value. None of the local times in the table falls into a skipped
    // or repeated hour, so each has a single universal time to return to.
    date.localToUniversal();
    EXPECT_EQ(date, c.universal) << c.zone;
  }
}

TEST(KrDbDateTest, ConversionsLeaveTheZeroDateZero) {
  // A zone away from universal time, so a conversion that did run would also shift the hour.
  ScopedTimeZone zone(kCentralEurope);
  KrDbDate date;
  date.universalToLocal();
  EXPECT_TRUE(date.isZero());
  date.localToUniversal();
  EXPECT_TRUE(date.isZero());
}

TEST(KrDbDateTest, ZoneChangeIsSeenByTheNextConversion) {
  KrDbDate const universal = MakeDate(2024, 1, 15, 12, 0);
  KrDbDate first = universal;
  KrDbDate second = universal;
  {
    ScopedTimeZone zone(kCentralEurope);
    first.universalToLocal();
  }
  {
    ScopedTimeZone zone(kUsEastern);
    second.universalToLocal();
  }
  // 12:00 universal is 13:00 one hour east and 07:00 five hours west.
  EXPECT_EQ(first.hour(), 13);
  EXPECT_EQ(second.hour(), 7);
}

TEST(KrDbDateTest, CurrentLocalTimeIsCurrentUniversalTimeInTheZone) {
  ScopedTimeZone zone(kCentralEurope);
  KrDbDate universal(KrDbDate::kInitUniversalTime);
  KrDbDate const local(KrDbDate::kInitLocalTime);
  ASSERT_FALSE(universal.isZero());
  EXPECT_GE(universal.year(), 2024);
  universal.universalToLocal();
  // Taken one after the other: allow the clock a few seconds.
  auto const seconds = [](KrDbDate const& d) {
    std::tm fields{};
    fields.tm_year = d.year() - 1900;
    fields.tm_mon = d.month() - 1;
    fields.tm_mday = d.day();
    fields.tm_hour = d.hour();
    fields.tm_min = d.minute();
    fields.tm_sec = d.second();
    return static_cast<long long>(timegm(&fields));
  };
  EXPECT_LE(std::llabs(seconds(local) - seconds(universal)), 5);
}

}  // namespace
