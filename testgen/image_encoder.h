#pragma once
// Compressed image data from libjpeg-turbo for generated pictures.

#include <cstdint>
#include <utility>
#include <vector>

namespace bw::testgen {

struct TImageRecipe {
  int width = 320;
  int height = 240;
  int quality = 85;
  bool progressive = false;
  int restartInterval = 0;  // in MCUs
  uint64_t seed = 1;
  bool fineTexture = false;  // MakeTexturedPixels instead of MakePixels
  bool greyscale = false;    // one component (the brightness of the pixels)
};

// RGB pixels (width × height × 3): smooth gradients and waves with noise on
// top, so that the compressed data look like a photo's.
std::vector<uint8_t> MakePixels(int width, int height, uint64_t seed);

// A complete JPEG stream as libjpeg writes it without any application segment:
// FF D8, the tables, the scans, FF D9. Throws std::invalid_argument for a bad
// recipe and std::runtime_error with libjpeg's message when it fails.
std::vector<uint8_t> EncodeImage(const TImageRecipe& recipe);

// The same for pixels of the caller's (width × height × 3, RGB); the
// recipe's seed and texture are not used.
std::vector<uint8_t> EncodePixels(const std::vector<uint8_t>& pixels, const TImageRecipe& recipe);

// Two pictures of width × height whose pixels share their top half (fine
// texture of `seed`; B's bottom half is of seed + 1), with
// the same header length, told apart by a one-letter comment ("A", "B")
// behind FF D8: their compressed data agree from the comment up to somewhere
// in the shared half, so a first piece of one that ends there goes on with
// either's continuation.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> EncodeSharedTopHalf(int width, int height,
                                                                          int restartInterval,
                                                                          uint64_t seed);

}  // namespace bw::testgen
