#include "metadata/date_time_tag_value.h"

#include <cmath>

#include "common/format_date_time.h"

namespace bw {
namespace {
// 1 January 10000: the first value past the calendar the formatter knows.
constexpr TDateTime kEndOfCalendar = 2958466.0;
}  // namespace

bool TDateTimeTagValue::Missing() const {
  return !std::isfinite(value) || value < kMinDateTime || value >= kEndOfCalendar;
}

std::string TDateTimeTagValue::ToText(std::string_view format) const {
  if (Missing()) return {};
  return FormatDateTime(format, value);
}

}  // namespace bw
