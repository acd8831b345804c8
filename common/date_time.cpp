#include "common/date_time.h"

#include <cmath>

namespace bw {
namespace {

constexpr int kDaysInMonth[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
// Day number of 30 December 1899 counted from 1 January of the year 1 as day 1.
constexpr int64_t kDateDelta = 693594;

// A value as a count of milliseconds on one straight time line (0 = the start
// of 30 December 1899).
int64_t ToLinearMilliseconds(TDateTime value) {
  const double day = std::trunc(value);
  auto timeMs = static_cast<int64_t>(std::llround(std::fabs(value - day) * kMSecsPerDay));
  auto dayNumber = static_cast<int64_t>(day);
  if (timeMs >= kMSecsPerDay) {  // rounding reached the next day boundary
    timeMs = 0;
    dayNumber += value < 0 ? -1 : 1;
  }
  // Before 1899-12-30 the time was subtracted from the day; on the time line it
  // still counts forwards from that day's midnight.
  return dayNumber * kMSecsPerDay + timeMs;
}

TDateTime FromLinearMilliseconds(int64_t ms) {
  int64_t dayNumber = ms / kMSecsPerDay;
  int64_t timeMs = ms % kMSecsPerDay;
  if (timeMs < 0) {
    timeMs += kMSecsPerDay;
    --dayNumber;
  }
  const double time = static_cast<double>(timeMs) / kMSecsPerDay;
  const auto day = static_cast<double>(dayNumber);
  return dayNumber >= 0 ? day + time : day - time;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

std::optional<TDateTime> TryEncodeDate(uint16_t year, uint16_t month, uint16_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  const auto& monthDays = kDaysInMonth[IsLeapYear(year) ? 1 : 0];
  if (day > monthDays[month - 1]) return std::nullopt;
  int64_t days = day;
  for (int m = 0; m < month - 1; ++m) days += monthDays[m];
  const int64_t y = year - 1;
  days += y * 365 + y / 4 - y / 100 + y / 400;
  return static_cast<TDateTime>(days - kDateDelta);
}

std::optional<TDateTime> TryEncodeTime(uint16_t hour, uint16_t minute, uint16_t second,
                                       uint16_t msec) {
  if (hour > 23 || minute > 59 || second > 59 || msec > 999) return std::nullopt;
  const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
  return static_cast<double>(ms) / kMSecsPerDay;
}

std::optional<TDateTime> TryEncodeDateTime(uint16_t year, uint16_t month, uint16_t day,
                                           uint16_t hour, uint16_t minute, uint16_t second,
                                           uint16_t msec) {
  const auto date = TryEncodeDate(year, month, day);
  const auto time = TryEncodeTime(hour, minute, second, msec);
  if (!date || !time) return std::nullopt;
  return *date < 0 ? *date - *time : *date + *time;
}

TDateParts DecodeDate(TDateTime value) {
  const int64_t linear = ToLinearMilliseconds(value);
  int64_t dayNumber = linear / kMSecsPerDay;
  if (linear % kMSecsPerDay < 0) --dayNumber;
  // Days since 1 January of the year 1 (day 0), then the 400/100/4/1-year cycles.
  int64_t n = dayNumber + kDateDelta - 1;
  const int64_t cycles400 = n / 146097;
  n %= 146097;
  int64_t cycles100 = n / 36524;
  if (cycles100 == 4) cycles100 = 3;
  n -= cycles100 * 36524;
  const int64_t cycles4 = n / 1461;
  n %= 1461;
  int64_t years = n / 365;
  if (years == 4) years = 3;
  n -= years * 365;
  const int year = static_cast<int>(cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years + 1);
  const auto& monthDays = kDaysInMonth[IsLeapYear(year) ? 1 : 0];
  int month = 0;
  while (n >= monthDays[month]) n -= monthDays[month++];
  return {year, month + 1, static_cast<int>(n) + 1};
}

TDateTime IncMilliSecond(TDateTime value, int64_t milliseconds) {
  return FromLinearMilliseconds(ToLinearMilliseconds(value) + milliseconds);
}

}  // namespace bw
