#pragma once
// Date-time values as the classic run-time library keeps them: a double whose
// whole part counts days since 30 December 1899 and whose fraction's absolute
// value is the time of day. Before that day the time is subtracted, so that
// truncation always names the day (-1.25 is 29 December 1899, 06:00).
#include <cstdint>
#include <optional>

namespace bw {

using TDateTime = double;

// Marks a missing or unreadable date.
inline constexpr TDateTime kMissingDateTime = -700000.0;
// 1 January of the year 1: the earliest value that can be formatted.
inline constexpr TDateTime kMinDateTime = -693593.0;
inline constexpr int64_t kMSecsPerDay = 86'400'000;

bool IsLeapYear(int year);
// Days since 30 December 1899 for a Gregorian date of the years 1..9999.
std::optional<TDateTime> TryEncodeDate(uint16_t year, uint16_t month, uint16_t day);
// Fraction of a day; hour 0..23, minute and second 0..59, millisecond 0..999.
std::optional<TDateTime> TryEncodeTime(uint16_t hour, uint16_t minute, uint16_t second,
                                       uint16_t msec);
std::optional<TDateTime> TryEncodeDateTime(uint16_t year, uint16_t month, uint16_t day,
                                           uint16_t hour, uint16_t minute, uint16_t second,
                                           uint16_t msec);

struct TDateParts {
  int year;
  int month;
  int day;
};
// The calendar day that `value` names (its truncation), after rounding the
// value to whole milliseconds. `value` must not be below kMinDateTime.
TDateParts DecodeDate(TDateTime value);

// Moves `value` by whole milliseconds along the calendar (also across
// 30 December 1899, where the layout of the value changes).
TDateTime IncMilliSecond(TDateTime value, int64_t milliseconds);

}  // namespace bw
