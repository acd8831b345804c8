/*
 * One helper trims either end, and the three public functions choose which ends; every byte from
 * 0x00 to 0x20 counts as blank.
 */
#include "common/trim.h"

namespace bw {
namespace {

// The unsigned cast keeps UTF-8 bytes of 0x80 and above from turning negative and counting as
// blank.
bool Blank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string TrimEnds(std::string_view text, bool left, bool right) {
  size_t first = 0;
  size_t last = text.size();
  while (left && first < last && Blank(text[first])) ++first;
  while (right && last > first && Blank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

}  // namespace

std::string Trim(std::string_view text) { return TrimEnds(text, true, true); }
std::string TrimLeft(std::string_view text) { return TrimEnds(text, true, false); }
std::string TrimRight(std::string_view text) { return TrimEnds(text, false, true); }

}  // namespace bw
