#pragma once
// The start test of the carver: a picture starts at p when FF D8 stands there,
// an APP0 or APP1 marker follows, and the identifier of that first segment
// (EXIF, JFIF or XMP) stands six bytes after p.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bw {

inline constexpr uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
inline constexpr uint8_t kJfifId[5] = {'J', 'F', 'I', 'F', 0};
// Namespace URI of the XMP basic schema and a zero byte: 29 bytes.
inline constexpr char kXmpIdText[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr size_t kXmpIdLength = 29;
// The most bytes from p that any start test needs.
inline constexpr size_t kStartTestSpan = 6 + kXmpIdLength;

// `available` bytes exist from p; an identifier whose bytes are not all there
// does not match.
inline bool IsPictureStart(const uint8_t* p, size_t available) {
  if (available < 11 || p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF ||
      (p[3] != 0xE0 && p[3] != 0xE1))
    return false;
  const uint8_t* id = p + 6;
  if (available >= 12 && std::memcmp(id, kExifId, sizeof kExifId) == 0) return true;
  if (std::memcmp(id, kJfifId, sizeof kJfifId) == 0) return true;
  return available >= kStartTestSpan && std::memcmp(id, kXmpIdText, kXmpIdLength) == 0;
}

}  // namespace bw
