#include "testgen/piece_manifest.h"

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

uint64_t Number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("\"" + text + "\" is not a decimal number");
  return std::stoull(text);
}

}  // namespace

std::string FormatPieces(const std::vector<TPiece>& pieces) {
  std::string text;
  for (const TPiece& piece : pieces)
    text += (text.empty() ? "" : ",") + std::to_string(piece.offset) + ":" +
            std::to_string(piece.length);
  return text;
}

std::vector<TPiece> ParsePieces(const std::string& text) {
  std::vector<TPiece> pieces;
  std::stringstream split(text);
  for (std::string item; std::getline(split, item, ',');) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos)
      throw std::invalid_argument("a piece is written offset:length, not \"" + item + "\"");
    pieces.push_back(TPiece{Number(item.substr(0, colon)), Number(item.substr(colon + 1))});
  }
  if (pieces.empty()) throw std::invalid_argument("a picture needs at least one piece");
  return pieces;
}

void WritePieceManifest(const std::string& path, const std::vector<std::string>& comments,
                        const std::vector<TPieceManifestEntry>& entries) {
  std::ofstream out(path, std::ios::trunc);
  if (!out)
    throw std::runtime_error("cannot create the manifest " + path + ": " + std::strerror(errno));
  for (const std::string& comment : comments) out << "# " << Field(comment) << '\n';
  out << "# name\texpect\tlength\tsha256\tpieces\tnote\n";
  for (const TPieceManifestEntry& e : entries)
    out << Field(e.name) << '\t' << Field(e.expect) << '\t' << e.length << '\t' << e.sha256 << '\t'
        << FormatPieces(e.pieces) << '\t' << Field(e.note) << '\n';
  out.close();
  if (!out) throw std::runtime_error("cannot write the manifest " + path);
}

std::vector<TPieceManifestEntry> ReadPieceManifest(const std::string& path) {
  std::ifstream in(path);
  if (!in)
    throw std::runtime_error("cannot open the manifest " + path + ": " + std::strerror(errno));
  std::vector<TPieceManifestEntry> entries;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() != 6)
      throw std::runtime_error(path + " line " + std::to_string(number) +
                               ": expected 6 tab-separated fields");
    try {
      entries.push_back(TPieceManifestEntry{Unfield(fields[0]), Unfield(fields[1]),
                                            Number(fields[2]), fields[3], ParsePieces(fields[4]),
                                            Unfield(fields[5])});
    } catch (const std::invalid_argument& error) {
      throw std::runtime_error(path + " line " + std::to_string(number) + ": " + error.what());
    }
  }
  return entries;
}

}  // namespace bw::testgen
