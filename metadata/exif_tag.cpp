/*
 * Stores the value bytes of one tag and turns them into text. The constructor fixes the data at
 * element count times element size. ToString caches what MakeText produces, and MakeText picks a
 * form by type. ASCII goes through Windows-1252, UNDEFINED becomes hex, and the Windows Unicode
 * byte tags of the main image are read as UTF-16. Numbers go through ElementText and are joined
 * with AppendCommaValue. PlainBytes and AsPlainText give the ASCII text without its terminator.
 */
#include "metadata/exif_tag.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/cp1252.h"
#include "common/utf8.h"

namespace bw {
namespace {

// The stored data is little-endian, so the low byte is read first.
uint16_t Le16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
uint32_t Le32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

std::string FloatText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[64];
  // Uses the general format with 15 significant digits, so 0.1 prints as "0.1".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, result.ptr);
}

std::string ElementText(uint16_t dataType, const uint8_t* e) {
  switch (dataType) {
    case tdByte:
      return std::to_string(e[0]);
    case tdWord:
      return std::to_string(Le16(e));
    case tdLongWord:
      return std::to_string(Le32(e));
    case tdShortInt:
      // Signed types read the same bits: byte 0xFF gives "-1".
      return std::to_string(static_cast<int8_t>(e[0]));
    case tdSmallInt:
      return std::to_string(static_cast<int16_t>(Le16(e)));
    case tdLongInt:
    case tdSubDirectory:
      return std::to_string(static_cast<int32_t>(Le32(e)));
    case tdLongWordFraction:
    case tdLongIntFraction: {
      const uint32_t numerator = Le32(e);
      const uint32_t denominator = Le32(e + 4);
      // A zero denominator gives empty text.
      if (denominator == 0) return {};
      // For example, 72/1 prints as "72", while 1/250 keeps the "1/250" form.
      if (denominator == 1) return std::to_string(numerator);
      return std::to_string(static_cast<int32_t>(numerator)) + "/" +
             std::to_string(static_cast<int32_t>(denominator));
    }
    case tdSingle: {
      float value;
      std::memcpy(&value, e, sizeof value);
      return FloatText(value);
    }
    case tdDouble: {
      double value;
      std::memcpy(&value, e, sizeof value);
      return FloatText(value);
    }
    default:
      return {};
  }
}

// Comma-separated list; a value holding a blank, control character, comma or
// double quote is quoted with inner quotes doubled.
void AppendCommaValue(std::string& text, const std::string& value) {
  bool quote = false;
  for (const char c : value)
    quote = quote || static_cast<unsigned char>(c) <= 0x20 || c == ',' || c == '"';
  if (!quote) {
    text += value;
    return;
  }
  text.push_back('"');
  for (const char c : value) {
    if (c == '"') text.push_back('"');
    text.push_back(c);
  }
  text.push_back('"');
}

bool IsWindowsUnicodeTag(uint16_t id) { return id >= 0x9C9B && id <= 0x9C9F; }

}  // namespace

TExifTag::TExifTag(TSectionKind section, uint16_t id, uint16_t dataType, int32_t elementCount,
                   std::vector<uint8_t> data, bool dataValid, int64_t sourceDataOffset)
    : section_(section),
      id_(id),
      dataType_(dataType),
      elementCount_(elementCount < 0 ? 0 : elementCount),
      data_(std::move(data)),
      dataValid_(dataValid),
      sourceDataOffset_(sourceDataOffset) {
  // The data block always holds ElementCount elements (zero-filled if short).
  const int size = ElementSize(dataType_);
  const auto expected = static_cast<size_t>(elementCount_) * static_cast<size_t>(size);
  // For example, a SHORT with count 3 and only 4 bytes is padded with zeros to 6 bytes.
  if (data_.size() != expected) data_.resize(expected, 0);
}

const std::string& TExifTag::ToString() const {
  // The first call computes the text; text_ is mutable so this const method can store it.
  if (!text_) text_ = MakeText();
  return *text_;
}

std::string TExifTag::MakeText() const {
  if (elementCount_ == 0 || data_.empty()) return {};
  const auto count = static_cast<size_t>(elementCount_);
  if (dataType_ == tdAscii) {
    // count - 1 leaves out the last byte, which is the terminator.
    return Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(data_.data()), count - 1));
  }
  if (dataType_ == tdUndefined) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (const uint8_t byte : data_) {
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 0x0F]);
    }
    return text;
  }
  if (dataType_ == tdByte && section_ == TSectionKind::skMainImage && IsWindowsUnicodeTag(id_)) {
    // Counts count/2 UTF-16 units and drops the final one as the terminator. For example, 10 bytes
    // give 4 units, and 2 or 3 bytes give empty text.
    const int64_t units = static_cast<int64_t>(count / 2) - 1;
    return units > 0 ? Utf16LeToUtf8(data_.data(), static_cast<size_t>(units)) : std::string();
  }
  const int size = ElementSize(dataType_);
  // A single element is returned without comma quoting.
  if (count == 1) return ElementText(dataType_, data_.data());
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) text.push_back(',');
    AppendCommaValue(text, ElementText(dataType_, data_.data() + i * size));
  }
  return text;
}

std::string_view TExifTag::PlainBytes() const {
  if (dataType_ != tdAscii || elementCount_ <= 0) return {};
  size_t n = data_.size();
  // A last byte below 33 is taken as the terminator, and any zero bytes before it are dropped too:
  // "abc\0\0\0" gives "abc". If the last byte is 33 or more, all the data is kept.
  if (data_[n - 1] < 33) {
    --n;
    while (n > 0 && data_[n - 1] == 0) --n;
  }
  return std::string_view(reinterpret_cast<const char*>(data_.data()), n);
}

// Converts the trimmed bytes from Windows-1252 to UTF-8.
std::string TExifTag::AsPlainText() const { return Cp1252ToUtf8(PlainBytes()); }

}  // namespace bw
