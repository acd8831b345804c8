// Reading the capture date (0x9003 with the sub-seconds of 0x9291) into a
// date-time value and formatting it for date folders.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "metadata/date_time_tag_value.h"
#include "metadata/exif_data.h"
#include "tiff_block_builder.h"

namespace bw {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::TestEntry;
using test::TiffBlockBuilder;

// Loads a block whose Exif sub-directory holds `entries`.
TDateTimeTagValue DateOf(const std::vector<TestEntry>& entries, bool bigEndian = false) {
  TiffBlockBuilder b(bigEndian);
  TExifData data;
  data.ParseExifBlock(test::SimpleExifBlock(bigEndian, {b.Ascii(0x010F, "M")}, entries));
  return data.DateTimeOriginal();
}

TestEntry DateEntry(const std::string& text, uint16_t type = tdAscii) {
  Bytes b(text.begin(), text.end());
  return {0x9003, type, static_cast<uint32_t>(b.size()), b, {}};
}
TestEntry SubSec(const std::string& text) {
  Bytes b(text.begin(), text.end());
  return {0x9291, tdAscii, static_cast<uint32_t>(b.size()), b, {}};
}

TEST(DateTimeOriginal, FormatsAcceptedTextsAndRejectsTheRest) {
  struct Case {
    std::string text;
    std::string day;  // empty: missing or invalid
  } cases[] = {
      {"2019:05:01 13:45:10\0"s, "2019-05-01\\"},
      {"2019:05:01 13:45:10\0\0\0"s, "2019-05-01\\"},  // ElementCount 22
      {"2019:05:01T13:45:10\0"s, "2019-05-01\\"},      // position 11 is not examined
      {"2019:05:01 13-45-10\0"s, "2019-05-01\\"},      // nor 14 and 17
      {"2019:05:01 13:45:10 "s, "2019-05-01\\"},       // a trailing blank is the terminator
      {"2000:02:29 00:00:00\0"s, "2000-02-29\\"},
      {"0001:01:01 00:00:00\0"s, "0001-01-01\\"},  // the earliest date
      {"9999:12:31 23:59:59\0"s, "9999-12-31\\"},
      {"2019:$A:01 13:45:10\0"s, "2019-10-01\\"},  // hexadecimal fields
      {"2019:0x:01 13:45:10\0"s, ""},              // a prefix without digits
      {" 201:05:01 13:45:10\0"s, "0201-05-01\\"},  // leading space allowed
      {"+201:05:01 13:45:10\0"s, "0201-05-01\\"},
      {"2019:02:29 10:00:00\0"s, ""},  // no leap year
      {"2019:13:01 10:00:00\0"s, ""},
      {"2019-05-01 13:45:10\0"s, ""},  // hyphens at 5 and 8
      {"2019:05:01 24:00:00\0"s, ""},
      {"2019:05:01 13:45:60\0"s, ""},
      {"0000:00:00 00:00:00\0"s, ""},
      {"                   \0"s, ""},
      {"2019:05:1  13:45:10\0"s, ""},   // trailing space in a field
      {"2019:-1:01 13:45:10\0"s, ""},   // negative field
      {"2019:05:01 13:45:1\0"s, ""},    // 18 characters
      {"2019:05:01 13:45:100\0"s, ""},  // 20 characters
      {"2019:05:\0"
       "1 13:45:10\0"s,
       ""},  // zero byte inside a field
  };
  for (const Case& c : cases) {
    const TDateTimeTagValue value = DateOf({DateEntry(c.text)});
    EXPECT_EQ(value.ToText("yyyy-mm-dd\\"), c.day) << '"' << c.text << '"';
    if (c.day.empty()) {
      EXPECT_EQ(value.value, kMissingDateTime) << c.text;
    }
  }
}

TEST(DateTimeOriginal, TheThreeFolderFormats) {
  const TDateTimeTagValue value = DateOf({DateEntry("2019:05:01 13:45:10\0"s)}, true);
  EXPECT_EQ(value.ToText("yyyy-mm-dd\\"), "2019-05-01\\");
  EXPECT_EQ(value.ToText("yyyy-mm\\"), "2019-05\\");
  EXPECT_EQ(value.ToText("yyyy\\"), "2019\\");
}

TEST(DateTimeOriginal, MissingOrMistypedTagGivesTheMissingValue) {
  TiffBlockBuilder b(false);
  EXPECT_EQ(DateOf({b.Short(0x9000, 1)}).value, kMissingDateTime);
  EXPECT_EQ(DateOf({DateEntry("2019:05:01 13:45:10\0"s, tdUndefined)}).value, kMissingDateTime);
  EXPECT_EQ(TExifData().DateTimeOriginal().ToText("yyyy\\"), "");
  // The capture date is read from the Exif sub-directory only.
  TExifData data;
  data.ParseExifBlock(test::SimpleExifBlock(false, {DateEntry("2019:05:01 13:45:10\0"s)}));
  EXPECT_EQ(data.DateTimeOriginal().value, kMissingDateTime);
}

TEST(DateTimeOriginal, SubSecondsMoveTheValueByWholeMilliseconds) {
  const double base = *TryEncodeDateTime(2019, 12, 31, 23, 59, 59, 0);
  const double before1899 = *TryEncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  struct Case {
    std::string date;
    std::optional<std::string> subSeconds;
    double expected;
  } cases[] = {
      {"2019:12:31 23:59:59\0"s, "5\0"s, IncMilliSecond(base, 500)},
      {"2019:12:31 23:59:59\0"s, "12\0"s, IncMilliSecond(base, 120)},
      {"2019:12:31 23:59:59\0"s, "123456\0"s, IncMilliSecond(base, 123)},
      {"2019:12:31 23:59:59\0"s, "\0"s, base},    // ElementCount 1: not used
      {"2019:12:31 23:59:59\0"s, "1 \0"s, base},  // "1 0" does not convert
      {"2019:12:31 23:59:59\0"s, "x\0"s, base},   // does not convert
      {"2019:12:31 23:59:59\0"s, "-5\0"s, IncMilliSecond(base, -50)},
      {"2019:12:31 23:59:59\0"s, std::nullopt, base},
      {"1899:12:29 06:00:00\0"s, "5\0"s, IncMilliSecond(before1899, 500)},
  };
  for (const Case& c : cases) {
    std::vector<TestEntry> entries{DateEntry(c.date)};
    if (c.subSeconds) entries.push_back(SubSec(*c.subSeconds));
    EXPECT_NEAR(DateOf(entries).value, c.expected, 1e-9) << c.subSeconds.value_or("none");
  }
  // 999 ms after 23:59:59 is still the last day of the year.
  EXPECT_EQ(DateOf({DateEntry("2019:12:31 23:59:59\0"s), SubSec("999\0"s)}).ToText("yyyy\\"),
            "2019\\");
  EXPECT_GT(DateOf({DateEntry("1899:12:29 06:00:00\0"s), SubSec("5\0"s)}).value, -1.26);
}

TEST(DateTimeTagValue, ToTextIsEmptyOutsideTheCalendar) {
  const double values[] = {kMissingDateTime, -693594.0, std::nan(""),
                           HUGE_VAL,         -HUGE_VAL, 2958466.0};
  for (const double v : values) EXPECT_EQ(TDateTimeTagValue{v}.ToText("yyyy-mm-dd\\"), "") << v;
  EXPECT_EQ(TDateTimeTagValue{kMinDateTime}.ToText("yyyy-mm-dd\\"), "0001-01-01\\");
}

}  // namespace
}  // namespace bw
