#pragma once
// Walking the marker segments of a JPEG stream, and the tests that pick the
// EXIF and XMP segments out of them.
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/stream.h"

namespace bw {

// What an APP1 segment of EXIF data begins with, before its TIFF header.
inline constexpr std::string_view kExifPrefix("Exif\0\0", 6);

inline constexpr uint8_t kMarkerSOI = 0xD8;
inline constexpr uint8_t kMarkerEOI = 0xD9;
inline constexpr uint8_t kMarkerSOS = 0xDA;
inline constexpr uint8_t kMarkerAPP1 = 0xE1;

using TJPEGMarkers = std::bitset<256>;

struct TFoundJPEGSegment {
  uint8_t marker = 0;
  int64_t offset = 0;  // of the segment's FF byte from the start of the stream
  std::vector<uint8_t> payload;

  int64_t PayloadOffset() const { return offset + 4; }
};

// Hands out the wanted segments of the JPEG stream that begins at the
// stream's position, in file order, up to the start of the compressed data.
// With EOI wanted, the end marker after the compressed data is searched too.
// The walker reads only segment headers and the payloads of wanted segments.
class TJPEGHeaderParser {
 public:
  // Raises EReadError when fewer than two bytes exist, EInvalidJPEGHeader
  // when they are not FF D8. The stream is not owned.
  TJPEGHeaderParser(TStream& stream, const TJPEGMarkers& wanted);

  bool MoveNext();
  const TFoundJPEGSegment& Current() const { return current_; }

 private:
  bool SearchEndMarker();

  TStream& stream_;
  TJPEGMarkers wanted_;
  int64_t start_;
  int64_t resume_;
  uint8_t lastMarker_ = 0;
  TFoundJPEGSegment current_;
};

// The next two bytes are FF D8; the position is left unchanged.
bool IsJpegStream(TStream& stream);
bool LooksLikeExif(const TFoundJPEGSegment& segment, bool checkMarker = true);
bool LooksLikeXmp(const TFoundJPEGSegment& segment, bool checkMarker = true);
// Bytes from the position to just past the end-of-image marker, or to the end
// of the stream when there is none. The position is restored.
int64_t JpegDataSize(TStream& stream);

}  // namespace bw
