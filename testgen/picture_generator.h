#pragma once
// Generated JPEG pictures for tests, the sample card and the benchmark. The
// image data come from libjpeg-turbo (gradients plus noise, so the entropy
// data look like a photo's and hold FF 00 stuffing); the header segments
// in front of them come from our own writers. Same recipe, same bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "testgen/exif_writer.h"

namespace bw::testgen {

enum class TSegmentKind { Jfif, Exif, Xmp, Icc };

struct TPictureRecipe {
  int width = 320;
  int height = 240;
  int quality = 85;          // libjpeg quality 1..100
  bool progressive = false;  // progressive scans instead of one baseline scan
  int restartInterval = 0;   // MCUs between restart markers; 0: none
  uint64_t seed = 1;         // image content
  bool fineTexture = false;  // fine detail instead of smooth gradients

  // Header segments between SOI and the tables, in file order. The carver
  // finds a picture only when the first one is JFIF, EXIF or XMP; an empty
  // list gives FF D8 FF DB (no application segment), as thumbnails have.
  std::vector<TSegmentKind> segments{TSegmentKind::Jfif};
  // Whole segments (marker and length included) written as given after
  // `segments`: a second EXIF segment, a segment with a wrong length, ...
  std::vector<std::vector<uint8_t>> rawSegments;
  TExifRecipe exif;                               // used where `segments` holds Exif
  std::string xmpCreatorTool = "PixelForge 3.2";  // used where it holds Xmp
  std::string xmpCreateDate = "2019-05-17T14:03:22";
};

// The whole JPEG file, FF D8 to FF D9. Throws std::invalid_argument for a bad
// size or quality, std::runtime_error when libjpeg fails.
std::vector<uint8_t> MakePicture(const TPictureRecipe& recipe);

// A picture with a JFIF segment and then an EXIF segment of `exif`: the usual
// camera file.
TPictureRecipe CameraPicture(const TExifRecipe& exif, uint64_t seed);

}  // namespace bw::testgen
