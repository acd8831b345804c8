/*
 * Compares byte by byte after folding A..Z to lower case; texts of different length never match.
 */
#include "common/same_text.h"

namespace bw {
namespace {

// Bytes above 0x7F pass unchanged, so accented letters in UTF-8 compare by exact bytes.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace bw
