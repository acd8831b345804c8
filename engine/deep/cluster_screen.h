#pragma once
// A quick look at one cluster: can it hold part of a picture's image data?
// Entropy-coded data look random, hold FF only as FF 00, as restart markers
// counting up, or as the end marker. A cluster of one byte value, of text, or
// with another marker (a picture's start among them) cannot be image data.

#include <cstddef>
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

// Where image data's FF bytes stop reading as image data: they hold FF only
// as FF 00, as restart markers counting up, as fill before a marker, or as
// the end marker (FF D9); with `betweenScans` also as the segments between
// two scans of a progressive picture (Huffman tables, restart interval, scan
// header), skipped by their lengths.
struct TMarkerWalk {
  enum class TFound { Nothing, PictureStart, OtherMarker };
  TFound found = TFound::Nothing;  // the first marker image data never hold
  size_t end = 0;                  // of the bytes before the first end marker (all when none)
};
TMarkerWalk WalkImageDataMarkers(std::span<const uint8_t> bytes, bool betweenScans);

// Looks at `cluster` up to its first end marker (FF D9), as the bytes behind
// a picture's end are not its own.
TScreenVerdict ScreenCluster(std::span<const uint8_t> cluster);

// Bits per byte of the byte values' distribution.
double ByteEntropy(std::span<const uint8_t> bytes);

}  // namespace bw
