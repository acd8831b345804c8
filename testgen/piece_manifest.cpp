/*
 * Turns picture manifests into tab-separated text and back, and rebuilds a picture's bytes from an
 * image by its pieces. WritePieceManifest writes the given comment lines, a column header, then
 * one line per entry, with text fields passed through ManifestField and each piece list through
 * FormatPieces. ReadPieceManifest takes six-field rows from ReadManifestRows and reverses each
 * step. It turns any std::invalid_argument from Number or ParsePieces into a std::runtime_error
 * that names the file and line.
 */
#include "testgen/piece_manifest.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "testgen/manifest_fields.h"

namespace bw::testgen {

namespace {

// Only digits are accepted, so a sign, a space, a hex prefix or an empty field is rejected before
// std::stoull sees it.
uint64_t Number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("\"" + text + "\" is not a decimal number");
  return std::stoull(text);
}

}  // namespace

// Pieces are written in vector order, e.g. {0,4096},{8192,100} gives "0:4096,8192:100". An empty
// vector gives an empty string, which ParsePieces rejects.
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
  // getline yields no item after a trailing comma, but ",," yields an empty item, which has no
  // colon and throws.
  for (std::string item; std::getline(split, item, ',');) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos)
      throw std::invalid_argument("a piece is written offset:length, not \"" + item + "\"");
    // Only the first colon splits the item, so "1:2:3" reaches Number as "2:3" and throws.
    pieces.push_back(TPiece{Number(item.substr(0, colon)), Number(item.substr(colon + 1))});
  }
  if (pieces.empty()) throw std::invalid_argument("a picture needs at least one piece");
  return pieces;
}

void WritePieceManifest(const std::string& path, const std::vector<std::string>& comments,
                        const std::vector<TPieceManifestEntry>& entries) {
  // The file is truncated, so a failed run can leave a partly written manifest behind.
  std::ofstream out(path, std::ios::trunc);
  if (!out)
    throw std::runtime_error("cannot create the manifest " + path + ": " + std::strerror(errno));
  for (const std::string& comment : comments) out << "# " << ManifestField(comment) << '\n';
  out << "# name\texpect\tlength\tsha256\tpieces\tnote\n";
  for (const TPieceManifestEntry& e : entries)
    out << ManifestField(e.name) << '\t' << ManifestField(e.expect) << '\t' << e.length << '\t'
        << e.sha256 << '\t' << FormatPieces(e.pieces) << '\t' << ManifestField(e.note) << '\n';
  // Closing flushes the stream, so write errors surface in the check that follows.
  out.close();
  if (!out) throw std::runtime_error("cannot write the manifest " + path);
}

std::vector<TPieceManifestEntry> ReadPieceManifest(const std::string& path) {
  std::vector<TPieceManifestEntry> entries;
  for (const TManifestRow& row : ReadManifestRows(path, 6)) {
    const std::vector<std::string>& fields = row.fields;
    const int number = row.lineNumber;
    try {
      entries.push_back(TPieceManifestEntry{ManifestUnfield(fields[0]), ManifestUnfield(fields[1]),
                                            Number(fields[2]), fields[3], ParsePieces(fields[4]),
                                            ManifestUnfield(fields[5])});
    } catch (const std::invalid_argument& error) {
      throw std::runtime_error(path + " line " + std::to_string(number) + ": " + error.what());
    }
  }
  return entries;
}

std::vector<uint8_t> JoinPieces(const std::vector<uint8_t>& image, const std::vector<TPiece>& pieces) {
  std::vector<uint8_t> bytes;
  for (const TPiece& p : pieces) {
    // Comparing length with size - offset, after offset <= size is known, avoids overflowing
    // offset + length. For a 100-byte image, the piece 90:20 fails because 20 > 10.
    if (p.offset > image.size() || p.length > image.size() - p.offset)
      throw std::out_of_range("a piece lies past the image's end");
    bytes.insert(bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(p.offset),
                 image.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
  }
  return bytes;
}

}  // namespace bw::testgen
