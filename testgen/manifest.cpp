/*
 * Writes and reads the picture manifest. WriteManifest writes a header comment and then one
 * tab-separated line per entry, with text fields passed through ManifestField. ReadManifest gets
 * seven-field rows from ReadManifestRows, parses offset and length, and maps "-" back to empty
 * text.
 */
#include "testgen/manifest.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "testgen/manifest_fields.h"

namespace bw::testgen {

void WriteManifest(const std::string& path, const std::vector<TManifestEntry>& entries) {
  std::ofstream out(path, std::ios::trunc);
  if (!out)
    throw std::runtime_error("cannot create the manifest " + path + ": " + std::strerror(errno));
  out << "# offset\tlength\tsha256\tname\tmaker\tsoftware\tdate\n";
  for (const TManifestEntry& e : entries)
    out << e.offset << '\t' << e.length << '\t' << e.sha256 << '\t' << ManifestField(e.name) << '\t'
        << ManifestField(e.maker) << '\t' << ManifestField(e.software) << '\t'
        << ManifestField(e.date) << '\n';
  // Closing flushes the stream, so a write error may only show after close.
  out.close();
  if (!out) throw std::runtime_error("cannot write the manifest " + path);
}

std::vector<TManifestEntry> ReadManifest(const std::string& path) {
  std::vector<TManifestEntry> entries;
  for (const TManifestRow& row : ReadManifestRows(path, 7)) {
    const std::vector<std::string>& fields = row.fields;
    const int number = row.lineNumber;
    try {
      // std::stoull throws std::invalid_argument or std::out_of_range, both logic_errors, for text
      // like "abc" or a value past 64 bits. The sha256 is taken as is.
      entries.push_back(TManifestEntry{std::stoull(fields[0]), std::stoull(fields[1]), fields[2],
                                       ManifestUnfield(fields[3]), ManifestUnfield(fields[4]),
                                       ManifestUnfield(fields[5]), ManifestUnfield(fields[6])});
    } catch (const std::logic_error&) {
      throw std::runtime_error(path + " line " + std::to_string(number) +
                               ": offset or length is not a number");
    }
  }
  return entries;
}

}  // namespace bw::testgen
