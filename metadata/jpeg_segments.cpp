/*
 * Walks the marker segments of a JPEG stream and hands out those whose code is set in a 256-bit
 * wanted set. Each MoveNext seeks to where the last one stopped, skips unwanted segments by their
 * length fields and reads the first wanted payload into Current. Past the scan header, length
 * fields no longer lead anywhere, so with EOI wanted SearchEndMarker scans the compressed bytes
 * for FF D9. JpegDataSize runs the walker with only EOI wanted, and LooksLikeExif and LooksLikeXmp
 * classify a segment it found.
 */
#include "metadata/jpeg_segments.h"

#include <cstring>
#include <string_view>

#include "metadata/metadata_errors.h"
#include "metadata/stream_read.h"
#include "metadata/tiff_parser.h"

namespace bw {
namespace {

bool StandsAlone(uint8_t code) {
  // Codes that carry no length field: 00, 01, the restart markers D0 to D7, SOI and EOI.
  return code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= kMarkerEOI);
}

bool StartsWith(const std::vector<uint8_t>& bytes, size_t at, std::string_view prefix) {
  // The size is compared before subtracting, so an `at` past the end gives false rather than
  // wrapping.
  return bytes.size() >= at && bytes.size() - at >= prefix.size() &&
         std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// The identifier of an XMP packet in a JPEG APP1 segment: the namespace URI of
// the XMP basic schema and a zero byte.
constexpr std::string_view kXmpIdentifier("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kXpacket("<?xpacket ");

}  // namespace

TJPEGHeaderParser::TJPEGHeaderParser(TStream& stream, const TJPEGMarkers& wanted)
    : stream_(stream), wanted_(wanted), start_(stream.Position()) {
  uint8_t soi[2];
  ReadBuffer(stream_, soi, 2);
  if (soi[0] != 0xFF || soi[1] != kMarkerSOI)
    throw EInvalidJPEGHeader("The data is not a JPEG picture");
  resume_ = start_ + 2;
}

bool TJPEGHeaderParser::MoveNext() {
  // Cleared first so that a false return leaves an empty Current.
  current_ = TFoundJPEGSegment();
  // Once EOI has been reached, every later call returns false.
  if (lastMarker_ == kMarkerEOI) return false;
  stream_.Seek(resume_);
  for (;;) {
    if (ReadByte(stream_) != 0xFF) break;
    uint8_t code;
    // Fill bytes are skipped, so FF FF E1 reads as marker E1.
    do {
      code = ReadByte(stream_);
    } while (code == 0xFF);
    lastMarker_ = code;
    uint16_t payloadLength = 0;
    if (!StandsAlone(code)) {
      uint8_t length[2];
      ReadBuffer(stream_, length, 2);
      // Computed in 16 bits: a length of 0 or 1 skips 65534 or 65535 bytes.
      payloadLength = static_cast<uint16_t>(((length[0] << 8) | length[1]) - 2);
    }
    if (wanted_[code]) {
      current_.marker = code;
      // Points at the FF before the code: back 2 bytes for a standalone marker, back 4 when a
      // length field was read.
      current_.offset = stream_.Position() - (StandsAlone(code) ? 2 : 4);
      current_.payload.resize(payloadLength);
      // A payload cut short raises EReadError.
      ReadBuffer(stream_, current_.payload.data(), payloadLength);
      resume_ = stream_.Position();
      return true;
    }
    if (code == kMarkerEOI) break;
    // Unwanted payloads are seeked over, not read.
    stream_.Seek(stream_.Position() + payloadLength);
  }
  // Only a walk that stopped right after the scan header can still have compressed data before
  // EOI.
  if (lastMarker_ == kMarkerSOS && wanted_[kMarkerEOI]) return SearchEndMarker();
  return false;
}

// After the scan header: finds FF D9 in the compressed data. The search starts
// one byte past the position where the marker walk stopped.
bool TJPEGHeaderParser::SearchEndMarker() {
  const int64_t p = stream_.Position();
  const int64_t size = stream_.Size();
  std::vector<uint8_t> copy;
  const uint8_t* bytes = stream_.Memory();
  int64_t first = 0;  // stream position of bytes[0]
  if (bytes == nullptr) {
    // Not in memory: read what is left into a temporary buffer.
    first = p;
    if (size > p) {
      copy.resize(static_cast<size_t>(size - p));
      stream_.Seek(p);
      // Shrunk to what Read returned, so a short read only narrows the search.
      copy.resize(stream_.Read(copy.data(), copy.size()));
    }
    bytes = copy.data();
  }
  const int64_t end = bytes == copy.data() ? first + static_cast<int64_t>(copy.size()) : size;
  int64_t i = p + 1;
  while (i < end) {
    if (bytes[i - first] != 0xFF) {
      ++i;
      continue;
    }
    const int64_t ff = i;
    ++i;
    if (i < end) {
      const uint8_t next = bytes[i - first];
      ++i;
      if (next == kMarkerEOI) {
        // Stream and resume point go just past FF D9, and lastMarker_ set to EOI makes the next
        // MoveNext return false.
        stream_.Seek(ff + 2);
        current_.marker = kMarkerEOI;
        current_.offset = ff;
        lastMarker_ = kMarkerEOI;
        resume_ = ff + 2;
        return true;
      }
    }
  }
  stream_.Seek(size);
  return false;
}

bool IsJpegStream(TStream& stream) {
  const int64_t position = stream.Position();
  uint8_t soi[2] = {0, 0};
  // Read rather than ReadBuffer, so fewer than two bytes gives false instead of an exception.
  const size_t count = stream.Read(soi, 2);
  stream.Seek(position);
  return count == 2 && soi[0] == 0xFF && soi[1] == kMarkerSOI;
}

bool LooksLikeExif(const TFoundJPEGSegment& segment, bool checkMarker) {
  if (checkMarker && segment.marker != kMarkerAPP1) return false;
  const auto& payload = segment.payload;
  if (payload.size() < 8) return false;
  const size_t header = StartsWith(payload, 0, kExifPrefix) ? kExifPrefix.size() : 0;
  // With the Exif prefix the payload needs 6 + 4 bytes, which keeps IsTiffHeader's four reads
  // inside it.
  return payload.size() - header >= 4 && IsTiffHeader(payload.data() + header);
}

bool LooksLikeXmp(const TFoundJPEGSegment& segment, bool checkMarker) {
  if (checkMarker && segment.marker != kMarkerAPP1) return false;
  const auto& payload = segment.payload;
  if (payload.size() < 20) return false;
  // The 29-byte identifier may be absent, and either way the xpacket instruction must follow.
  const size_t packet = StartsWith(payload, 0, kXmpIdentifier) ? kXmpIdentifier.size() : 0;
  return StartsWith(payload, packet, kXpacket);
}

int64_t JpegDataSize(TStream& stream) {
  const int64_t start = stream.Position();
  int64_t size = stream.Size() - start;
  // Restores the position on every exit, also when the walker throws.
  struct RestorePosition {
    TStream& stream;
    int64_t position;
    ~RestorePosition() { stream.Seek(position); }
  } restore{stream, start};
  TJPEGMarkers wanted;
  wanted.set(kMarkerEOI);
  TJPEGHeaderParser walker(stream, wanted);
  while (walker.MoveNext()) size = stream.Position() - start;
  return size;
}

}  // namespace bw
