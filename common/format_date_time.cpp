/*
 * Scans the format from left to right, replacing "yyyy", "mm" and "dd" with zero-padded numbers
 * from DecodeDate and copying every other character.
 */
#include "common/format_date_time.h"

#include <cstdio>

namespace bw {
namespace {

void AppendNumber(std::string& text, int value, int width) {
  char digits[16];
  // "%0*d" pads to width with zeros, so month 3 with width 2 gives "03".
  const int n = std::snprintf(digits, sizeof digits, "%0*d", width, value);
  text.append(digits, static_cast<size_t>(n));
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value) {
  const TDateParts date = DecodeDate(value);
  std::string text;
  size_t i = 0;
  while (i < format.size()) {
    const std::string_view rest = format.substr(i);
    // "yyyy" must match whole: "yyy" falls through and is copied as three letters, and "mmm" gives
    // the month followed by a literal 'm'.
    if (rest.starts_with("yyyy")) {
      AppendNumber(text, date.year, 4);
      i += 4;
    } else if (rest.starts_with("mm")) {
      AppendNumber(text, date.month, 2);
      i += 2;
    } else if (rest.starts_with("dd")) {
      AppendNumber(text, date.day, 2);
      i += 2;
    } else {
      // Any other character, a backslash included, is copied one at a time.
      text.push_back(format[i++]);
    }
  }
  return text;
}

}  // namespace bw
