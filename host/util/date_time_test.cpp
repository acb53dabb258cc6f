/*
 * Checks the calendar type at its edges: the limits of each field, leap years, weekdays and the
 * conversion to and from Unix time. The tests are mostly tables of literal values, so an error
 * shared by both conversion directions still shows against the expected numbers.
 */
#include "host/util/date_time.h"

#include <gtest/gtest.h>

#include "host/util/exceptions.h"

namespace Util {
namespace {

// Each row has exactly one field out of range, so a missing check shows as a row that does not
// throw. 1900 is there because a century year is a leap year only when 400 divides it.
TEST(DateTime, RefusesFieldsOutOfRange) {
  const struct {
    int year, month, day, hour, minute, second, millisecond;
  } bad[] = {
      {0, 1, 1, 0, 0, 0, 0},       {10000, 1, 1, 0, 0, 0, 0},   {2024, 0, 1, 0, 0, 0, 0},
      {2024, 13, 1, 0, 0, 0, 0},   {2024, 1, 0, 0, 0, 0, 0},    {2024, 4, 31, 0, 0, 0, 0},
      {2023, 2, 29, 0, 0, 0, 0},   {1900, 2, 29, 0, 0, 0, 0},   {2024, 1, 1, 24, 0, 0, 0},
      {2024, 1, 1, -1, 0, 0, 0},   {2024, 1, 1, 0, 60, 0, 0},   {2024, 1, 1, 0, 0, 60, 0},
      {2024, 1, 1, 0, 0, 0, 1000}, {2024, 1, 1, 0, 0, 0, -1},
  };
  for (auto const& b : bad) {
    EXPECT_THROW(DateTime(b.year, b.month, b.day, b.hour, b.minute, b.second, b.millisecond),
                 Exceptions::ManagedException)
        << b.year << "-" << b.month << "-" << b.day << " " << b.hour << ":" << b.minute << ":" << b.second << "."
        << b.millisecond;
  }
  // The accepted side of the same limits, with 2000 as the century that does have a 29 February.
  EXPECT_NO_THROW(DateTime(2024, 2, 29, 23, 59, 59, 999));
  EXPECT_NO_THROW(DateTime(2000, 2, 29));
  EXPECT_NO_THROW(DateTime(9999, 12, 31));
  EXPECT_EQ(DateTime(), DateTime(1, 1, 1));
}

// Rows before 1970 have negative day counts, where a plain remainder would give a wrong weekday.
TEST(DateTime, KnowsTheDayOfTheWeekAndFillsEverySystemTimeField) {
  const struct {
    int year, month, day, dayOfWeek;
  } cases[] = {
      {1, 1, 1, 1},    {1601, 1, 1, 1},  {1969, 12, 31, 3}, {1970, 1, 1, 4},
      {2000, 1, 1, 6}, {2000, 2, 29, 2}, {2024, 3, 3, 0},   {9999, 12, 31, 5},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(DateTime(c.year, c.month, c.day).DayOfWeek(), c.dayOfWeek) << c.year << "-" << c.month << "-" << c.day;
  }

  // 4 March 2021 was a Thursday, so day and weekday are both 4.
  const SYSTEMTIME time = ToSystemTime(DateTime(2021, 3, 4, 5, 6, 7, 891));
  EXPECT_EQ(time.wYear, 2021);
  EXPECT_EQ(time.wMonth, 3);
  EXPECT_EQ(time.wDayOfWeek, 4);
  EXPECT_EQ(time.wDay, 4);
  EXPECT_EQ(time.wHour, 5);
  EXPECT_EQ(time.wMinute, 6);
  EXPECT_EQ(time.wSecond, 7);
  EXPECT_EQ(time.wMilliseconds, 891);
}

TEST(DateTime, ConvertsToAndFromUnixTime) {
  const struct {
    DateTime time;
    std::int64_t milliseconds;
  } cases[] = {
      {DateTime(1970, 1, 1), 0},
      {DateTime(1969, 12, 31, 23, 59, 59, 999), -1},
      {DateTime(2021, 3, 4, 5, 6, 7, 891), 1614834367891},
      {DateTime(1601, 1, 1), -11644473600000},
      {DateTime(1, 1, 1), -62135596800000},
      {DateTime(9999, 12, 31, 23, 59, 59, 999), 253402300799999},
  };
  // Both directions are tested on each row, with -1 ms covering the rounding down to the previous
  // day.
  for (auto const& c : cases) {
    EXPECT_EQ(c.time.ToUnixMilliseconds(), c.milliseconds);
    EXPECT_EQ(DateTime::FromUnixMilliseconds(c.milliseconds), c.time) << c.milliseconds;
  }
  // One millisecond outside the earliest and latest rows above.
  EXPECT_THROW(DateTime::FromUnixMilliseconds(-62135596800001), Exceptions::ManagedException);
  EXPECT_THROW(DateTime::FromUnixMilliseconds(253402300800000), Exceptions::ManagedException);
  EXPECT_LT(DateTime(2021, 3, 4, 5, 6, 7, 891), DateTime(2021, 3, 4, 5, 6, 7, 892));
  // Comparison goes field by field from the year down, so the later hour does not outweigh the
  // earlier year.
  EXPECT_LT(DateTime(2020, 12, 31, 23), DateTime(2021, 1, 1));
}

}  // namespace
}  // namespace Util
