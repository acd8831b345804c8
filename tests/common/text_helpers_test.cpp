// Code-page conversion, UTF-16 decoding, trimming and strict integer text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/cp1252.h"
#include "common/str_to_int.h"
#include "common/trim.h"
#include "common/utf8.h"

namespace bw {
namespace {

using namespace std::string_literals;

TEST(Cp1252ToUtf8, MapsEveryByteClass) {
  struct Case {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"Maker", "Maker"},
      {"A\0B"s, "A\0B"s},        // zero bytes inside a text stay
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x9F", "\xC5\xB8"},      // Y with diaeresis
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined bytes
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},                          // Latin-1 half
  };
  for (const Case& c : cases) EXPECT_EQ(Cp1252ToUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(Utf16LeToUtf8, PairsSurrogatesAndReplacesLoneOnes) {
  const uint8_t pair[] = {0x3D, 0xD8, 0x00, 0xDE, 'A', 0};  // U+1F600, 'A'
  EXPECT_EQ(Utf16LeToUtf8(pair, 3),
            "\xF0\x9F\x98\x80"
            "A");
  const uint8_t loneHigh[] = {0x3D, 0xD8, 'A', 0};
  EXPECT_EQ(Utf16LeToUtf8(loneHigh, 2),
            "\xEF\xBF\xBD"
            "A");
  const uint8_t loneLow[] = {0x00, 0xDE};
  EXPECT_EQ(Utf16LeToUtf8(loneLow, 1), "\xEF\xBF\xBD");
  const uint8_t highAtEnd[] = {'A', 0, 0x3D, 0xD8};
  EXPECT_EQ(Utf16LeToUtf8(highAtEnd, 2), "A\xEF\xBF\xBD");
}

TEST(Trim, RemovesControlBytesAndSpacesAtBothEnds) {
  EXPECT_EQ(Trim("  Maker\0\0"s), "Maker");
  EXPECT_EQ(Trim("     "), "");
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space is not trimmed
  EXPECT_EQ(Trim(""), "");
}

TEST(TryStrToInt, AcceptsExactlyTheClassicForms) {
  struct Case {
    std::string text;
    std::optional<int32_t> value;
  } cases[] = {
      {"2019", 2019},
      {"05", 5},
      {" 5", 5},
      {"  +7", 7},
      {"-1", -1},
      {"$A", 10},
      {"xA", 10},
      {"XA", 10},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-$10", -16},
      {"007", 7},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"5 ", std::nullopt},
      {"  ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"1A", std::nullopt},
      {"$G", std::nullopt},
      {"5\0"s, std::nullopt},
      {"\0"s
       "5",
       std::nullopt},
      {"- 5", std::nullopt},
      {"+-5", std::nullopt},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"\t5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace bw
