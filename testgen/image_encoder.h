#pragma once
// Compressed image data from libjpeg-turbo for generated pictures.

#include <cstdint>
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

}  // namespace bw::testgen
