// Date-time values: encoding, millisecond arithmetic across 1899-12-30, and
// formatting with the date-folder formats.
#include "common/date_time.h"

#include <gtest/gtest.h>

#include <string>

#include "common/format_date_time.h"

namespace bw {
namespace {

// Day 0 is 1899-12-30, so 1900-01-01 is 2 and 2019-05-01 is 43586; days before it count down from
// -1.
TEST(EncodeDate, CountsDaysFromTheEpochOfTheValues) {
  struct Case {
    uint16_t y, m, d;
    double value;
  } cases[] = {
      {1899, 12, 30, 0.0},    {1899, 12, 29, -1.0},  {1900, 1, 1, 2.0},
      {2019, 5, 1, 43586.0},  {1, 1, 1, -693593.0},  {9999, 12, 31, 2958465.0},
      {2000, 2, 29, 36585.0}, {2020, 3, 1, 43891.0},
  };
  for (const Case& c : cases) {
    const auto value = TryEncodeDate(c.y, c.m, c.d);
    ASSERT_TRUE(value) << c.y << '-' << c.m << '-' << c.d;
    EXPECT_EQ(*value, c.value) << c.y << '-' << c.m << '-' << c.d;
  }
}

TEST(EncodeDate, RejectsDatesOutsideTheCalendar) {
  // Feb 29 of 2019 and of 1900 (a century year not divisible by 400), months 0 and 13, April 31,
  // day 0, and years 0 and above 9999 are all refused.
  const uint16_t bad[][3] = {{2019, 2, 29}, {1900, 2, 29}, {2019, 13, 1},
                             {2019, 0, 1},  {2019, 4, 31}, {0, 1, 1},
                             {10000, 1, 1}, {2019, 1, 0},  {65535, 1, 1}};
  for (const auto& d : bad)
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2])) << d[0] << '-' << d[1] << '-' << d[2];
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000));
}

TEST(EncodeDateTime, SubtractsTheTimeBefore1899) {
  // Before day 0 the time is subtracted from the negative day: 1899-12-29 06:00 is -1 - 0.25 =
  // -1.25, while 1899-12-30 06:00 is 0 + 0.25.
  EXPECT_DOUBLE_EQ(*TryEncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_DOUBLE_EQ(*TryEncodeDateTime(1899, 12, 30, 6, 0, 0, 0), 0.25);
  EXPECT_DOUBLE_EQ(*TryEncodeDateTime(2019, 5, 1, 12, 0, 0, 0), 43586.5);
}

TEST(IncMilliSecond, MovesAlongTheCalendarInBothDirections) {
  // The helper dereferences without a check; every date-time used below is valid.
  auto at = [](uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s,
               uint16_t ms) { return *TryEncodeDateTime(y, mo, d, h, mi, s, ms); };
  struct Case {
    double from;
    int64_t ms;
    double to;
  } cases[] = {
      {at(2019, 5, 1, 13, 45, 10, 0), 500, at(2019, 5, 1, 13, 45, 10, 500)},
      {at(2019, 5, 1, 13, 45, 10, 0), -250, at(2019, 5, 1, 13, 45, 9, 750)},
      {at(2019, 12, 31, 23, 59, 59, 900), 100, at(2020, 1, 1, 0, 0, 0, 0)},
      // Before 1899-12-30 the time is subtracted, yet later still means later.
      {at(1899, 12, 29, 6, 0, 0, 0), 500, at(1899, 12, 29, 6, 0, 0, 500)},
      {at(1899, 12, 29, 6, 0, 0, 0), -500, at(1899, 12, 29, 5, 59, 59, 500)},
      {at(1899, 12, 29, 23, 59, 59, 999), 1, at(1899, 12, 30, 0, 0, 0, 0)},
      {at(1899, 12, 30, 0, 0, 0, 0), -1, at(1899, 12, 29, 23, 59, 59, 999)},
      {at(1800, 1, 1, 0, 0, 0, 0), -1, at(1799, 12, 31, 23, 59, 59, 999)},
  };
  // The tolerance of 1e-9 days is under one millisecond (about 1.16e-8 days), so each result must
  // land on the exact millisecond.
  for (const Case& c : cases)
    EXPECT_NEAR(IncMilliSecond(c.from, c.ms), c.to, 1e-9) << c.from << " + " << c.ms;
}

TEST(FormatDateTime, WritesTheDateFolderFormats) {
  struct Case {
    double value;
    const char* format;
    std::string text;
  } cases[] = {
      {43586.573, "yyyy-mm-dd\\", "2019-05-01\\"},
      {43586.573, "yyyy-mm\\", "2019-05\\"},
      {43586.573, "yyyy\\", "2019\\"},
      {-693593.0, "yyyy-mm-dd\\", "0001-01-01\\"},
      {2958465.99999, "yyyy-mm-dd\\", "9999-12-31\\"},
      {-1.25, "yyyy-mm-dd", "1899-12-29"},
      {-1.9999999999999, "yyyy-mm-dd", "1899-12-28"},  // rounds to midnight of the day before
      {36585.0, "dd.mm.yyyy", "29.02.2000"},
  };
  // Characters that are not date codes, such as the backslash, the dot and the hyphen, appear in
  // the text as they stand.
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(c.format, c.value), c.text) << c.value << ' ' << c.format;
}

}  // namespace
}  // namespace bw
