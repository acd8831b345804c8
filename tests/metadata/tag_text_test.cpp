// Text forms of tags and the tag lookup the engine uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "metadata/exif_data.h"
#include "metadata/exif_section.h"
#include "metadata/exif_tag.h"
#include "tiff_block_builder.h"

namespace bw {
namespace {

using namespace std::string_literals;
using test::Bytes;

// Low byte first, so 0xFFFE becomes FE FF.
Bytes Le16s(std::initializer_list<uint16_t> v) {
  Bytes b;
  for (uint16_t x : v) {
    b.push_back(uint8_t(x));
    b.push_back(uint8_t(x >> 8));
  }
  return b;
}
// Little-endian as well, taking bytes at shifts 0, 8, 16 and 24.
Bytes Le32s(std::initializer_list<uint32_t> v) {
  Bytes b;
  for (uint32_t x : v) {
    for (int shift = 0; shift < 32; shift += 8) b.push_back(uint8_t(x >> shift));
  }
  return b;
}
// Copies each value's bytes as they lie in memory, so the float and double cases follow the host's
// byte order.
template <typename T>
Bytes Raw(std::initializer_list<T> v) {
  Bytes b;
  for (T x : v) {
    uint8_t tmp[sizeof(T)];
    std::memcpy(tmp, &x, sizeof x);
    for (const uint8_t byte : tmp) b.push_back(byte);
  }
  return b;
}
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Each case builds a tag straight from its fields and checks the text that ToString gives for the
// first rule matching section, ID and type.
TEST(TagToString, FollowsTheFirstMatchingRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // IDs 0x9C9B to 0x9C9F are decoded as UTF-16 only in the main image. An odd last byte is
  // dropped, then the last unit is dropped like an ASCII terminator, so 'H','i' plus an odd zero
  // gives "H", and a lone surrogate left over gives the replacement character. The same ID in
  // another section prints as bytes.
  struct Case {
    const char* name;
    TSectionKind section;
    uint16_t id;
    uint16_t type;
    int32_t count;
    Bytes data;
    std::string text;
  } cases[] = {
      {"ASCII terminator only", TSectionKind::skMainImage, 0x010F, tdAscii, 1, {0}, ""},
      {"ASCII five spaces", TSectionKind::skMainImage, 0x010F, tdAscii, 6, Str("     \0"s),
       "     "},
      {"ASCII zeros inside stay", TSectionKind::skMainImage, 0x010F, tdAscii, 8,
       Str("Maker\0\0\0"s), "Maker\0\0"s},
      {"ASCII without terminator loses its last byte", TSectionKind::skMainImage, 0x010F, tdAscii,
       3, Str("abc"), "ab"},
      {"ASCII Windows-1252",
       TSectionKind::skMainImage,
       0x0131,
       tdAscii,
       3,
       {0xE9, 0x80, 0},
       "\xC3\xA9\xE2\x82\xAC"},
      {"UNDEFINED as hex", TSectionKind::skMainImage, 0x010F, tdUndefined, 2, {0x41, 0x42}, "4142"},
      {"UNDEFINED upper-case",
       TSectionKind::skExifDetails,
       0x927C,
       tdUndefined,
       3,
       {0x00, 0xAB, 0xFF},
       "00ABFF"},
      {"SHORT list", TSectionKind::skMainImage, 0x0131, tdWord, 2, Le16s({1, 2}), "1,2"},
      {"BYTE", TSectionKind::skMainImage, 0x0001, tdByte, 1, {200}, "200"},
      {"SBYTE", TSectionKind::skMainImage, 0x0001, tdShortInt, 2, {0xFF, 0x05}, "-1,5"},
      {"SSHORT", TSectionKind::skMainImage, 0x0001, tdSmallInt, 1, Le16s({0xFFFE}), "-2"},
      {"LONG unsigned", TSectionKind::skMainImage, 0x0001, tdLongWord, 1, Le32s({0xFFFFFFFF}),
       "4294967295"},
      {"SLONG", TSectionKind::skMainImage, 0x0001, tdLongInt, 1, Le32s({0xFFFFFFFF}), "-1"},
      {"IFD signed", TSectionKind::skMainImage, 0x8769, tdSubDirectory, 1, Le32s({0x80000000}),
       "-2147483648"},
      {"RATIONAL", TSectionKind::skMainImage, 0x011A, tdLongWordFraction, 1, Le32s({72, 2}),
       "72/2"},
      {"RATIONAL over 1", TSectionKind::skMainImage, 0x011A, tdLongWordFraction, 1,
       Le32s({0xFFFFFFFF, 1}), "4294967295"},
      {"RATIONAL over 0", TSectionKind::skMainImage, 0x011A, tdLongWordFraction, 1, Le32s({5, 0}),
       ""},
      {"RATIONAL printed signed", TSectionKind::skMainImage, 0x011A, tdLongWordFraction, 1,
       Le32s({0xFFFFFFFF, 3}), "-1/3"},
      {"SRATIONAL list with empty value", TSectionKind::skMainImage, 0x9204, tdLongIntFraction, 2,
       Le32s({0xFFFFFFFE, 3, 1, 0}), "-2/3,"},
      {"FLOAT", TSectionKind::skMainImage, 0x0001, tdSingle, 1, Raw<float>({0.5f}), "0.5"},
      {"FLOAT widened", TSectionKind::skMainImage, 0x0001, tdSingle, 1, Raw<float>({0.1f}),
       "0.100000001490116"},
      {"DOUBLE 15 digits", TSectionKind::skMainImage, 0x0001, tdDouble, 1, Raw<double>({1.0 / 3}),
       "0.333333333333333"},
      {"DOUBLE large", TSectionKind::skMainImage, 0x0001, tdDouble, 1, Raw<double>({1e20}),
       "1e+20"},
      {"DOUBLE special values", TSectionKind::skMainImage, 0x0001, tdDouble, 3,
       Raw<double>({nan, inf, -inf}), "NAN,INF,-INF"},
      {"UTF-16 title in IFD0",
       TSectionKind::skMainImage,
       0x9C9B,
       tdByte,
       6,
       {'H', 0, 'i', 0, 0, 0},
       "Hi"},
      {"UTF-16 odd count", TSectionKind::skMainImage, 0x9C9F, tdByte, 5, {'H', 0, 'i', 0, 0}, "H"},
      {"UTF-16 too short", TSectionKind::skMainImage, 0x9C9C, tdByte, 2, {'H', 0}, ""},
      {"UTF-16 lone surrogate",
       TSectionKind::skMainImage,
       0x9C9D,
       tdByte,
       4,
       {0x00, 0xD8, 0, 0},
       "\xEF\xBF\xBD"},
      {"UTF-16 ID outside IFD0 is bytes",
       TSectionKind::skExifDetails,
       0x9C9B,
       tdByte,
       2,
       {'H', 0},
       "72,0"},
      {"count 0", TSectionKind::skMainImage, 0x010F, tdAscii, 0, {}, ""},
  };
  // From the table: ASCII drops the last counted byte, terminator or not, and keeps inner zeros.
  // UNDEFINED becomes upper-case hex. Lists are joined with commas. A rational prints as
  // numerator/denominator with a signed numerator, as the numerator alone (unsigned) over 1, and
  // as nothing over 0. Floats widen to double and print with 15 significant digits, and NaN and
  // infinities print in capitals.
  for (const Case& c : cases) {
    const TExifTag tag(c.section, c.id, c.type, c.count, c.data, true, 8);
    EXPECT_EQ(tag.ToString(), c.text) << c.name;
    // ToString returns a reference to text stored in the tag, so equal addresses show that the
    // second call reuses the first result.
    EXPECT_EQ(&tag.ToString(), &tag.ToString()) << c.name;  // computed once
  }
}

TEST(TagPlainText, DropsTheTerminatorAndZerosBeforeIt) {
  struct Case {
    uint16_t type;
    Bytes data;
    std::string text;
  } cases[] = {
      {tdAscii, Str("2019:05:01 13:45:10\0\0\0"s), "2019:05:01 13:45:10"},
      {tdAscii, Str("abc "), "abc"},
      {tdAscii, Str("abc"), "abc"},
      {tdAscii, Str("a\0b\0"s), "a\0b"s},
      {tdAscii, Str("\0"s), ""},
      {tdUndefined, Str("abc"), ""},
  };
  // Unlike ToString, AsPlainText keeps every byte of an unterminated "abc", drops trailing zeros
  // and a trailing space but not inner zeros, and gives "" for a type that is not ASCII.
  for (const Case& c : cases) {
    const TExifTag tag(TSectionKind::skExifDetails, 0x9003, c.type,
                       static_cast<int32_t>(c.data.size()), c.data, true, 8);
    EXPECT_EQ(tag.AsPlainText(), c.text);
  }
}

TEST(FindTag, StopsAtTheFirstIdNotBelowTheWanted) {
  test::TiffBlockBuilder b(false);
  b.SetFirstDirectory(b.AddDirectory({b.Short(0x0110, 3), b.Short(0x0100, 1), b.Short(0x010F, 2)}));
  TExifData data;
  // ParseExifBlock takes the bare TIFF block, with no JPEG around it.
  data.ParseExifBlock(b.Block());
  const TExifSection& main = data.Section(TSectionKind::skMainImage);
  const TExifTag* tag = nullptr;
  // On success the pointer is set to the entry. On a miss it is reset to null, whether the wanted
  // ID falls between entries, lies above all of them, or is sought in the GPS section, which this
  // block never fills.
  EXPECT_TRUE(main.FindTag(0x010F, tag));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->ToString(), "2");
  EXPECT_FALSE(main.FindTag(0x0105, tag));
  EXPECT_EQ(tag, nullptr);
  EXPECT_FALSE(main.FindTag(0xFFFF, tag));
  EXPECT_FALSE(data.Section(TSectionKind::skGPS).FindTag(0x0100, tag));
}

}  // namespace
}  // namespace bw
