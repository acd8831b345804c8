/*
 * Encodes and splits manifest lines. ManifestField and ManifestUnfield map empty text to "-" and
 * back. ReadManifestRows skips blank and '#' lines, splits the rest on tabs, and keeps each row's
 * line number for error messages.
 */
#include "testgen/manifest_fields.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bw::testgen {

std::string ManifestField(const std::string& text) {
  // "-" keeps an empty column visible. Text that is itself "-" reads back as empty.
  if (text.empty()) return "-";
  if (text.find_first_of("\t\n") != std::string::npos)
    throw std::invalid_argument("manifest fields cannot hold tabs or line breaks: \"" + text +
                                "\"");
  return text;
}

std::string ManifestUnfield(const std::string& text) { return text == "-" ? std::string() : text; }

std::vector<TManifestRow> ReadManifestRows(const std::string& path, size_t fieldCount) {
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error("cannot open the manifest " + path + ": " + std::strerror(errno));
  std::vector<TManifestRow> rows;
  std::string line;
  // number counts every line, skipped ones included, so messages name the real line.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    TManifestRow row{number, {}};
    std::stringstream split(line);
    // getline drops a trailing empty field: "a\tb\t" gives two fields, so a record ending in a tab
    // fails the count check.
    for (std::string field; std::getline(split, field, '\t');) row.fields.push_back(field);
    if (row.fields.size() != fieldCount)
      throw std::runtime_error(path + " line " + std::to_string(number) + ": expected " +
                               std::to_string(fieldCount) + " tab-separated fields");
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace bw::testgen
