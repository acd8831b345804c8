/*
 * Parses a signed 32-bit integer in the classic run-time's format. It skips spaces, reads a sign
 * and an optional hex prefix, then accumulates digits in 64 bits, checking a limit after each
 * step. The magnitude is finally turned into int32 with two's-complement negation.
 */
#include "common/str_to_int.h"

namespace bw {
namespace {

int DigitValue(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  // Hex letters are refused in decimal here, and any other character gives -1.
  return value < radix ? value : -1;
}

}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // Only the space character is skipped above; a tab makes the parse fail.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int radix = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    radix = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    radix = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  // Hexadecimal text may spell the full unsigned range (as $FFFFFFFF = -1).
  const int64_t limit = radix == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], radix);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * radix + digit;
    // Checking after every digit keeps the magnitude below 16 times the limit, so the 64-bit sum
    // cannot wrap.
    if (magnitude > limit) return std::nullopt;
  }
  const auto bits = static_cast<uint32_t>(magnitude);
  const auto value = static_cast<int32_t>(bits);
  // The negation happens in unsigned arithmetic. "-2147483648" gives 0x80000000, which is
  // INT32_MIN. "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 0u - 0xFFFFFFFF = 1.
  return negative ? static_cast<int32_t>(0u - bits) : value;
}

}  // namespace bw
