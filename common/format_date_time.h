#pragma once
// Formats a date-time value with a date format: "yyyy" is the four-digit year,
// "mm" the two-digit month, "dd" the two-digit day; every other character is
// copied as it stands. Used for date folder names such as "yyyy-mm-dd\".
#include <string>
#include <string_view>

#include "common/date_time.h"

namespace bw {

// `value` must be a number not below kMinDateTime.
std::string FormatDateTime(std::string_view format, TDateTime value);

}  // namespace bw
