#pragma once
// A memory card on which a third (or any share) of the pictures lie in
// pieces, as a well-used card's file system leaves them: each piece starts on
// a cluster, and between the pieces lie other bytes — zeros, text, random
// bytes, the middle of another picture's image data, or another picture.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "testgen/cluster_card.h"
#include "testgen/piece_manifest.h"

namespace bw::testgen {

enum class TGapFill { Zeros, Text, Random, ForeignImageData, ForeignPictureStart };

// "zeros", "text", "random", "image-data", "picture-start".
const char* GapFillName(TGapFill fill);

// `size` bytes to lie between two pieces. Random bytes hold no FF D8 FF E0/E1.
// ForeignImageData is a run from the middle of the image data of `foreign`
// (a whole JPEG file), ForeignPictureStart its first bytes; both throw
// std::invalid_argument when `foreign` is too short for `size`.
std::vector<uint8_t> MakeGapBytes(TGapFill fill, size_t size, uint64_t seed,
                                  std::span<const uint8_t> foreign = {});

struct TFragmentedCardRecipe {
  TCardFormat format;
  uint64_t seed = 1;
  int pictures = 0;  // 0: as many as fill about four fifths of the data area
  int fragmentedPercent = 33;
  double minMegapixels = 1.0;
  double maxMegapixels = 12.0;
  uint32_t reformatClusterSize = 0;  // when not 0, quick-formatted again with this size at the end
  // First, before the camera pictures: one picture for each first segment
  // the standard scan skips, a camera picture with a preview behind it that
  // its multi-picture index names, and a motion-JPEG clip.
  bool extras = false;
};

struct TFragmentedCard {
  TClusterGeometry placed;     // the clusters the pictures were written to
  TClusterGeometry formatted;  // what the boot sector says at the end
  std::vector<TPieceManifestEntry> pictures;
  std::vector<std::string> Comments() const;  // geometry lines for the manifest
};

// Writes the card image and returns what lies where. Pictures are camera
// files (JFIF + EXIF with a thumbnail) of minMegapixels to maxMegapixels,
// mostly with fine texture; baseline, baseline with restart markers, and
// progressive. A picture in pieces has two pieces, sometimes three; the gaps
// take every TGapFill kind in turn; some continuations are overwritten
// afterwards. Checks before returning that every piece still holds its
// bytes; throws std::runtime_error otherwise or when a tool fails.
TFragmentedCard MakeFragmentedCard(const std::string& imagePath,
                                   const TFragmentedCardRecipe& recipe);

// Offset of the first image-data byte of a JPEG file (behind the first
// start-of-scan segment), found by the segment lengths; throws
// std::invalid_argument when there is none.
size_t ImageDataStart(std::span<const uint8_t> jpeg);

}  // namespace bw::testgen
