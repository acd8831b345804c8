#pragma once
// The files of i18n/tables/, compiled into the program at build time: the
// language tables and their list LANGUAGES, each under its file name.
#include <cstddef>
#include <string_view>
#include <vector>

namespace bw {

struct TEmbeddedTable {
  std::string_view name;
  std::string_view bytes;  // the file's bytes, unchanged
};

// In the order of their names.
std::vector<TEmbeddedTable> EmbeddedTables();

}  // namespace bw
