#include "testgen/manifest.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bw::testgen {

namespace {

std::string Field(const std::string& text) {
  if (text.empty()) return "-";
  if (text.find_first_of("\t\n") != std::string::npos)
    throw std::invalid_argument("manifest fields cannot hold tabs or line breaks: \"" + text +
                                "\"");
  return text;
}

std::string Unfield(const std::string& text) { return text == "-" ? std::string() : text; }

}  // namespace

void WriteManifest(const std::string& path, const std::vector<TManifestEntry>& entries) {
  std::ofstream out(path, std::ios::trunc);
  if (!out)
    throw std::runtime_error("cannot create the manifest " + path + ": " + std::strerror(errno));
  out << "# offset\tlength\tsha256\tname\tmaker\tsoftware\tdate\n";
  for (const TManifestEntry& e : entries)
    out << e.offset << '\t' << e.length << '\t' << e.sha256 << '\t' << Field(e.name) << '\t'
        << Field(e.maker) << '\t' << Field(e.software) << '\t' << Field(e.date) << '\n';
  out.close();
  if (!out) throw std::runtime_error("cannot write the manifest " + path);
}

std::vector<TManifestEntry> ReadManifest(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error("cannot open the manifest " + path + ": " + std::strerror(errno));
  std::vector<TManifestEntry> entries;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() != 7)
      throw std::runtime_error(path + " line " + std::to_string(number) +
                               ": expected 7 tab-separated fields");
    try {
      entries.push_back(TManifestEntry{std::stoull(fields[0]), std::stoull(fields[1]), fields[2],
                                       Unfield(fields[3]), Unfield(fields[4]), Unfield(fields[5]),
                                       Unfield(fields[6])});
    } catch (const std::logic_error&) {
      throw std::runtime_error(path + " line " + std::to_string(number) +
                               ": offset or length is not a number");
    }
  }
  return entries;
}

}  // namespace bw::testgen
