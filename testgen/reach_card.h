#pragma once
// A card on which the pieces of a picture lie anywhere, as on a file system
// used for a long time: a continuation may lie next to the break, thousands
// of clusters away, or below it; pictures come in two, three and four pieces,
// progressive ones broken in their first (DC) scan or in a later AC scan; some
// pictures carry a thumbnail in a Photoshop resource block or a preview in
// their maker note. The free clusters in between hold old bytes of every
// kind. A nearly full card is filled the way a camera fills one: cluster by
// cluster from where it last wrote, wrapping round to the first free cluster
// at the end, so that pieces follow the holes.
//
// The manifest is the fragmented card's (piece_manifest.h). Every note
// starts with "kind=<kind>," so that a measurement can sort pictures:
//   whole              one piece
//   two-near           two pieces, the second within 64 clusters behind the first
//   two-far            two pieces more than 1,000 clusters apart, the second behind
//   below              two pieces, the second before the first on the card
//   three, four        three or four pieces (four or more on a nearly full card)
//   progressive-dc     a progressive picture in pieces broken in its DC scan
//   progressive-ac     ... broken in a later (AC) scan
//   embedded-app13     a thumbnail inside a picture's Photoshop resource block
//   embedded-makernote a preview inside a picture's maker note
// Expect: whole pictures "saved", two pieces "rebuilt", more "best-effort",
// an embedded picture "embedded" (it must not come back as a file of its own).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "testgen/cluster_card.h"
#include "testgen/piece_manifest.h"

namespace bw::testgen {

struct TReachCardRecipe {
  TCardFormat format;
  uint64_t seed = 1;
  int pictures = 0;  // 0: as many as fill about four fifths of the data area
  int inPiecesPercent = 33;
  double minMegapixels = 0.3;
  double maxMegapixels = 4.0;
  int embeddedPercent = 10;  // of the whole pictures: with a thumbnail or preview inside
  bool nearlyFull = false;   // allocate next-fit from a wrapping cursor into holes
  // A folder of directory entries giving each picture's name, first cluster
  // and size, as a quick format leaves a sub-folder behind (the root folder
  // and the tables no longer lead to it); written at the top of the room
  // kept free at the data area's start.
  bool folderEntries = false;
};

struct TReachCard {
  TClusterGeometry geometry;
  std::vector<TPieceManifestEntry> pictures;
  std::vector<std::string> Comments() const;
};

// Writes the card image and returns what lies where. Checks before returning
// that every piece still holds its bytes; throws std::runtime_error otherwise
// or when a tool fails, std::invalid_argument for a bad recipe.
TReachCard MakeReachCard(const std::string& imagePath, const TReachCardRecipe& recipe);

// The kind written at the start of a manifest note ("kind=two-far, ..."), or
// "" when the note has none.
std::string ReachKindOf(const std::string& note);

// Where each scan's entropy-coded data lie in a JPEG file: [begin, end) from
// the file's start, in file order. Throws std::invalid_argument when the
// segments do not hold together.
struct TScanData {
  size_t begin = 0, end = 0;
};
std::vector<TScanData> ScanDataRanges(std::span<const uint8_t> jpeg);

// A Photoshop "8BIM" thumbnail resource (0x040C) holding `thumbnail` (a JFIF
// file), inside an APP13 segment (marker and length included).
std::vector<uint8_t> MakePhotoshopThumbnailSegment(const std::vector<uint8_t>& thumbnail, int width,
                                                   int height);

}  // namespace bw::testgen
