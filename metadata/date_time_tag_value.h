#pragma once
// A date-time read from a tag; kMissingDateTime when the tag is missing or unreadable.
#include <string>
#include <string_view>

#include "common/date_time.h"

namespace bw {

struct TDateTimeTagValue {
  TDateTime value = kMissingDateTime;

  bool Missing() const;
  // The value formatted with a date format ("yyyy-mm-dd\"), or empty when the
  // value is missing or outside the years 1..9999.
  std::string ToText(std::string_view format) const;
};

}  // namespace bw
