#pragma once
// Checks that what follows a picture start is a well-formed chain of JPEG
// header segments up to the start of scan, and gathers what the deep scan
// needs from it: the frame, whether Huffman tables came with it, the ranges
// of the header segments and the pictures a multi-picture index names.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bw {

struct TFrameComponent {
  uint8_t id = 0, h = 1, v = 1, quantTable = 0;
};

struct TFrameInfo {
  uint8_t sofMarker = 0;  // C0 baseline, C1 extended, C2 progressive, ...
  uint8_t precision = 8;
  uint16_t width = 0, height = 0;
  std::vector<TFrameComponent> components;

  bool Progressive() const {
    return sofMarker == 0xC2 || sofMarker == 0xC6 || sofMarker == 0xCA || sofMarker == 0xCE;
  }
  bool Arithmetic() const { return sofMarker >= 0xC9; }
  bool HuffmanCoded() const { return sofMarker <= 0xC7; }
};

struct TSegmentSpan {
  uint8_t marker = 0;
  uint32_t offset = 0;  // of its FF
  uint32_t length = 0;  // marker bytes included
};

// A range of bytes relative to the picture's first byte.
struct TByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool operator==(const TByteRange&) const = default;
};

enum class TChainStatus {
  WellFormed,  // a start of scan was reached through well-formed segments
  Malformed,   // `problem` says what is wrong
  Truncated,   // the bytes ended first: hand over more of them
};

struct TSegmentChain {
  TChainStatus status = TChainStatus::Malformed;
  std::string problem;
  size_t imageDataOffset = 0;  // first byte behind the first start-of-scan segment
  TFrameInfo frame;
  bool huffmanTables = false;  // a DHT segment came before the start of scan
  uint16_t restartInterval = 0;
  std::vector<TSegmentSpan> segments;  // SOI excluded, the start of scan included
  // Pictures that the multi-picture index (APP2 "MPF") names besides the
  // first one, relative to this picture's first byte.
  std::vector<TByteRange> indexedPictures;
};

// `bytes` start at the picture's FF D8. Segments are walked by their lengths;
// fill bytes (FF) in front of a marker are allowed. A table, frame or scan
// header must be internally consistent; a start of scan needs the frame and
// the quantisation tables its components use.
TSegmentChain CheckSegmentChain(std::span<const uint8_t> bytes);

}  // namespace bw
