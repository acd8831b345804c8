#pragma once
// Pixels with fine detail, as a camera sees foliage, fabric or gravel: patches
// of fine stripes in several directions, hard-edged shapes and sensor noise
// over a slowly varying ground. Their compressed data carry much more detail
// than smooth gradients do, so that tests which look at the decoded picture
// do not get an easy ride.

#include <cstdint>
#include <vector>

namespace bw::testgen {

// RGB pixels (width × height × 3); the same seed gives the same pixels.
std::vector<uint8_t> MakeTexturedPixels(int width, int height, uint64_t seed);

}  // namespace bw::testgen
