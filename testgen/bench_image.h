#pragma once
// The benchmark's disk image: generated pictures making up about a tenth of
// it at unaligned offsets, several lying across the reader's 52,428,800-byte
// block ends (some with their identifier split by the block end), random
// bytes and runs of zeros between them. The filler holds no FF D8 FF E0/E1,
// so the placed pictures are exactly the pictures a carver can find.

#include <cstdint>
#include <string>
#include <vector>

#include "testgen/manifest.h"

namespace bw::testgen {

struct TBenchImageRecipe {
  uint64_t size = 2ull << 30;  // bytes
  uint64_t seed = 1;
  uint64_t blockSize = 52'428'800;  // every block end gets a picture across it
  int poolSize = 40;                // distinct pictures, reused at many offsets
};

// Writes the image to `imagePath` (a regular file; anything else is refused)
// and returns the placed pictures in offset order; name is "pool-N" (its
// index in the pool), maker/software/date as written in its EXIF. Throws
// std::runtime_error when the file cannot be written.
std::vector<TManifestEntry> MakeBenchImage(const std::string& imagePath,
                                           const TBenchImageRecipe& recipe);

// "2G", "512M", "100K", "12345" (binary multiples) to bytes; throws
// std::invalid_argument for anything else.
uint64_t ParseByteSize(const std::string& text);

}  // namespace bw::testgen
