#pragma once
// Pictures that a standard scan does not find (their first segment is not an
// APP0/APP1 with a known identifier), video frames that look like pictures,
// and a camera file with a multi-picture index naming a preview behind it.

#include <cstdint>
#include <vector>

#include "testgen/picture_generator.h"

namespace bw::testgen {

enum class TFirstSegment {
  Dqt,      // quantisation tables first, as libjpeg writes a bare stream
  Dht,      // Huffman tables moved in front of everything
  Com,      // a comment
  App2Icc,  // an ICC profile
  App13,    // a "Photoshop 3.0" resource block
  App14,    // an "Adobe" segment
};

const char* FirstSegmentName(TFirstSegment first);

// The picture of `recipe` (its `segments` are ignored) with `first` as its
// first segment; the tables and scans follow.
std::vector<uint8_t> MakeWideStartPicture(TFirstSegment first, const TPictureRecipe& recipe);

// A frame of a motion-JPEG video: APP0 "AVI1", quantisation tables, frame and
// scan header, but no Huffman table (the standard ones are meant).
std::vector<uint8_t> MakeFilmFrame(int width, int height, int quality, uint64_t seed);

struct TPictureWithPreview {
  std::vector<uint8_t> bytes;  // the main picture, then the preview
  uint64_t mainLength = 0;     // where the preview starts
  uint64_t previewLength = 0;
};

// `main` with an APP2 "MPF" index behind its other segments that names a
// preview (of `preview`, whose first segment is its quantisation tables)
// stored right behind the main picture's end marker.
TPictureWithPreview MakePictureWithPreview(const TPictureRecipe& main, TPictureRecipe preview);

}  // namespace bw::testgen
