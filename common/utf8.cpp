/*
 * Converts among code points, UTF-8 and UTF-16 bytes. AppendUtf8 is the one encoder every path
 * ends in, and NextCodePoint is the one decoder. Both UTF-16 readers share a template loop that
 * differs only in how a unit is fetched, while writing UTF-16 splits code points above U+FFFF into
 * surrogate pairs.
 */
#include "common/utf8.h"

namespace bw {
namespace {

// The unit getter carries the byte order, so both endiannesses share the surrogate pairing.
template <typename UnitAt>
std::string Utf16ToUtf8(size_t unitCount, UnitAt unitAt) {
  std::string text;
  text.reserve(unitCount);
  for (size_t i = 0; i < unitCount; ++i) {
    const char32_t unit = unitAt(i);
    // A high surrogate joins the next unit only if that unit is a low surrogate. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < unitCount) {
      const char32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // After an unpaired high surrogate, the following unit is still read on its own in the next
    // round.
    AppendUtf8(text, unit);  // a lone surrogate turns into U+FFFD there
  }
  return text;
}

// Only the low 16 bits are written; callers pass values below 0x10000.
void AppendUnit(std::string& bytes, char32_t unit, bool bigEndian) {
  const auto high = static_cast<char>(unit >> 8);
  const auto low = static_cast<char>(unit & 0xFF);
  bytes.push_back(bigEndian ? high : low);
  bytes.push_back(bigEndian ? low : high);
}

}  // namespace

void AppendUtf8(std::string& text, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    text.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    text.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Utf16LeToUtf8(const uint8_t* bytes, size_t unitCount) {
  return Utf16ToUtf8(unitCount, [bytes](size_t i) -> char32_t {
    // bytes must hold 2 * unitCount bytes.
    return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  });
}

std::string Utf16BeToUtf8(const uint8_t* bytes, size_t unitCount) {
  return Utf16ToUtf8(unitCount, [bytes](size_t i) -> char32_t {
    return static_cast<char32_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  });
}

char32_t NextCodePoint(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = 0;
  char32_t cp = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, smallest = 0x10000;
  }
  // A sequence cut off by the end of the text gives U+FFFD and consumes only its lead byte.
  if (length == 0 || text.size() - pos < length) {
    ++pos;
    return 0xFFFD;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    // Only the lead is consumed, so the byte that broke the sequence is decoded again on the next
    // call.
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // smallest rejects overlong forms such as E0 80 80. The other two tests reject values above
  // U+10FFFF from F4 leads and surrogates encoded as ED A0..BF.
  if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return cp;
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = NextCodePoint(text, pos);
    // U+1F600 splits into D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
    if (cp >= 0x10000) {
      AppendUnit(bytes, 0xD800 + ((cp - 0x10000) >> 10), bigEndian);
      AppendUnit(bytes, 0xDC00 + ((cp - 0x10000) & 0x3FF), bigEndian);
    } else {
      AppendUnit(bytes, cp, bigEndian);
    }
  }
  return bytes;
}

}  // namespace bw
