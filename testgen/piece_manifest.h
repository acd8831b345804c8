#pragma once
// The list of pictures placed on a generated cluster card, with where each
// piece of each picture lies, so that tests and the benchmark can check that
// a rebuilt picture came back byte for byte from the right places.
//
// Text file, one picture a line, tab-separated, '#' lines are comments:
//   name  expect  length  sha256  pieces  note
// pieces: "offset:length" in bytes from the card's start (decimal), in file
// order, comma-separated. expect says what a deep scan should make of it:
//   saved        one piece, found by the standard scan
//   wide         one piece, starting with a segment the standard scan skips
//   rebuilt      two pieces, to be rebuilt byte for byte
//   best-effort  three or more pieces, rebuilt when the search finds them
//   lost         pieces that cannot come back (a continuation overwritten):
//                nothing may be added
//   film         a frame of a video clip: not saved
// note is free text ("-" when empty).

#include <cstdint>
#include <string>
#include <vector>

#include "testgen/cluster_card.h"

namespace bw::testgen {

struct TPieceManifestEntry {
  std::string name;
  std::string expect;
  uint64_t length = 0;
  std::string sha256;
  std::vector<TPiece> pieces;
  std::string note;
};

// Header comment lines (without "# ") go first. Throws std::runtime_error
// when the file cannot be written or read, or a line is malformed (its number
// is in the message), std::invalid_argument for a field with a tab or line
// break.
void WritePieceManifest(const std::string& path, const std::vector<std::string>& comments,
                        const std::vector<TPieceManifestEntry>& entries);
std::vector<TPieceManifestEntry> ReadPieceManifest(const std::string& path);

// "123:456,789:10" and back.
std::string FormatPieces(const std::vector<TPiece>& pieces);
std::vector<TPiece> ParsePieces(const std::string& text);  // throws std::invalid_argument
// The bytes `pieces` hold in `image`, joined in order; throws
// std::out_of_range when a piece lies past the image's end.
std::vector<uint8_t> JoinPieces(const std::vector<uint8_t>& image, const std::vector<TPiece>& pieces);

}  // namespace bw::testgen
