#pragma once
// A quick look at one cluster: can it hold part of a picture's image data?
// Entropy-coded data look random, hold FF only as FF 00, as restart markers
// counting up, or as the end marker. A cluster of one byte value, of text, or
// with another marker (a picture's start among them) cannot be image data.

#include <cstdint>
#include <span>

namespace bw {

enum class TScreenVerdict {
  Passes,
  Constant,    // one byte value throughout
  LowEntropy,  // too few distinct patterns: text, tables, sparse data
  BadMarker,   // FF followed by what image data never hold
  PictureStart,
};

const char* ScreenVerdictName(TScreenVerdict verdict);

// Looks at `cluster` up to its first end marker (FF D9), as the bytes behind
// a picture's end are not its own.
TScreenVerdict ScreenCluster(std::span<const uint8_t> cluster);

// Bits per byte of the byte values' distribution.
double ByteEntropy(std::span<const uint8_t> bytes);

}  // namespace bw
