// Code-page conversion, UTF-16 and UTF-8 coding, trimming, letter-case-blind
// comparison and strict integer text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/cp1252.h"
#include "common/same_text.h"
#include "common/str_to_int.h"
#include "common/trim.h"
#include "common/utf8.h"

namespace bw {
namespace {

using namespace std::string_literals;

// The s suffix gives the zero-byte case a three-byte std::string literal; a plain literal turned
// into a std::string would be cut at the zero. Each undefined byte comes out as a two-byte
// sequence that ends in the byte itself, which is what lets Utf8ToCp1252 give every byte back in
// its round-trip test.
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

// The count argument is in 16-bit units, not bytes: the six-byte pair array is passed as 3. Three
// cases each become the same single three-byte replacement: a high surrogate followed by a
// non-surrogate, a low surrogate on its own, and a high surrogate in the last unit. The unit after
// it is still decoded.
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

// The s suffix keeps the two trailing zero bytes in the argument, so the first check shows that
// zeros are trimmed like spaces. The two-byte no-break space is left in place. TrimLeft and
// TrimRight each leave the other end untouched, trailing carriage return and leading tab included.
TEST(Trim, RemovesControlBytesAndSpacesAtBothEnds) {
  EXPECT_EQ(Trim("  Maker\0\0"s), "Maker");
  EXPECT_EQ(Trim("     "), "");
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space is not trimmed
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(TrimLeft(" \ta b \r"), "a b \r");
  EXPECT_EQ(TrimRight(" \ta b \r"), " \ta b");
  EXPECT_EQ(TrimRight("   "), "");
}

// Leading spaces are skipped, but a tab, or any trailing byte including a zero, makes the text
// invalid. Hexadecimal takes a $, x, X, 0x or 0X prefix after an optional sign, so -$10 gives -16.
// Hexadecimal may fill all 32 bits, so $FFFFFFFF reads as -1, while decimal must fit int32_t:
// 2147483648 fails but -2147483648 is accepted. Nine hex digits, as in $100000000, fail.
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

// Every byte from 0 to 255 must survive the trip through UTF-8 and back. A character the code page
// lacks becomes one '?', however many bytes it takes. A malformed sequence gives one '?' per byte,
// in step with NextCodePoint consuming a single byte for each malformed sequence.
TEST(Utf8ToCp1252, RoundTripsEveryByteAndMarksWhatTheCodePageLacks) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(everyByte)), everyByte);

  EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC"), "\x80");   // euro sign
  EXPECT_EQ(Utf8ToCp1252("a\xE4\xB8\xADz"), "a?z");  // CJK character
  EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80"), "?");  // outside the BMP: one character
  EXPECT_EQ(Utf8ToCp1252("\xC3"), "?");              // cut sequence
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");         // overlong '/'
  EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80"), "???");    // encoded surrogate
}

// After a malformed sequence pos has moved by exactly one byte, so the next call starts at the
// byte after the lead byte rather than past the whole supposed sequence.
TEST(NextCodePoint, DecodesValidAndReplacesMalformedSequences) {
  struct Case {
    std::string text;
    char32_t codePoint;
    size_t length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xE0\x80\x80", 0xFFFD, 1},      // overlong
      {"\xE2\x82", 0xFFFD, 1},          // cut at the end
      {"\xE2(\xAC", 0xFFFD, 1},         // broken continuation
      {"\x80", 0xFFFD, 1},              // stray continuation byte
      {"\xFF", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(NextCodePoint(c.text, pos), c.codePoint) << c.text;
    EXPECT_EQ(pos, c.length) << c.text;
  }
}

// The second argument selects big-endian output, as the two expected strings show. Decoding is
// given size / 2 because the decoders count 16-bit units.
TEST(Utf8ToUtf16, EncodesBothByteOrdersAndDecodesBack) {
  const std::string text =
      "A\xC3\xA9"
      "\xF0\x9F\x98\x80";  // A, e acute, U+1F600
  const std::string little = Utf8ToUtf16(text, false);
  const std::string big = Utf8ToUtf16(text, true);
  EXPECT_EQ(little, "A\0\xE9\0\x3D\xD8\x00\xDE"s);
  EXPECT_EQ(big, "\0A\0\xE9\xD8\x3D\xDE\x00"s);
  EXPECT_EQ(Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(little.data()), little.size() / 2),
            text);
  EXPECT_EQ(Utf16BeToUtf8(reinterpret_cast<const uint8_t*>(big.data()), big.size() / 2), text);
}

// A prefix is not enough: texts of different lengths never match.
TEST(SameText, IgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(SameText("chkCam", "CHKCAM"));
  EXPECT_TRUE(SameText("", ""));
  EXPECT_FALSE(SameText("chkCam", "chkCa"));
  EXPECT_FALSE(SameText("[", "{"));                // 0x5B and 0x7B differ by the case bit
  EXPECT_FALSE(SameText("\xC3\xA9", "\xC3\x89"));  // non-ASCII letters compare as bytes
}

}  // namespace
}  // namespace bw
