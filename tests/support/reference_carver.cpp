// The carver written the plain way (see reference_carver.h).
#include "support/reference_carver.h"

#include <algorithm>

namespace bw::test {

std::vector<TCarve> ReferenceCarve(const std::vector<uint8_t>& volume) {
  const size_t n = volume.size();
  const uint8_t* v = volume.data();
  // Checks that count bytes remain at pos. It compares against n - pos only after pos <= n holds,
  // so pos + count is never computed and cannot overflow.
  auto has = [n](size_t pos, size_t count) { return pos <= n && count <= n - pos; };
  // The start test sees at most kStartTestSpan bytes, or fewer near the end of the volume.
  auto startAt = [&](size_t pos) {
    return pos < n && IsPictureStart(v + pos, std::min(n - pos, kStartTestSpan));
  };
  std::vector<TCarve> carves;
  std::vector<uint8_t> picture;
  size_t pos = 0;
  // Set when a picture was cut off by a new start, so the next picture begins there without
  // searching again.
  bool atStart = false;
  for (;;) {
    if (!atStart) {
      while (pos < n && !startAt(pos)) ++pos;
      if (pos >= n) return carves;
    }
    atStart = false;
    picture.assign(v + pos, v + pos + 2);
    pos += 2;
    enum { kHeader, kData, kComplete, kDropped, kNewStart, kEnded } state = kHeader;
    while (state == kHeader) {
      if (startAt(pos)) { state = kNewStart; break; }
      if (!has(pos, 4)) { state = kEnded; break; }
      const uint8_t code = v[pos + 1];
      // These markers carry no length and take two bytes. Any other code reads a length.
      if (code == 0 || code == 1 || (code >= 0xD0 && code <= 0xD9)) {
        picture.insert(picture.end(), v + pos, v + pos + 2);
        pos += 2;
      } else {
        // The stored length counts its own two bytes; the 2 added covers FF and the code. For
        // example, 00 10 gives 18 bytes.
        const size_t length = ((size_t{v[pos + 2]} << 8) | v[pos + 3]) + 2;
        if (!has(pos, length)) { state = kEnded; break; }
        picture.insert(picture.end(), v + pos, v + pos + length);
        pos += length;
        if (code == 0xDA) { state = kData; break; }
      }
      if (picture.size() > kMaxPictureSize) state = kDropped;
    }
    while (state == kData) {
      if (startAt(pos)) { state = kNewStart; break; }
      if (!has(pos, 2)) { state = kEnded; break; }
      const uint8_t first = v[pos], second = v[pos + 1];
      pos += 2;
      if (first == 0xFF && second == 0xD9) {
        picture.push_back(0xFF);
        picture.push_back(0xD9);
        state = kComplete;
        break;
      }
      picture.push_back(first);
      if (picture.size() > kMaxPictureSize) { state = kDropped; break; }
      // Only one byte is consumed, so the second byte is tested again as a possible FF. In "12 FF
      // D9", 12 is kept and the next step sees FF D9.
      pos -= 1;
    }
    switch (state) {
      case kComplete: carves.push_back({true, picture}); break;
      // The picture ends unfinished and the new start found at pos begins the next one.
      case kNewStart: carves.push_back({false, picture}); atStart = true; break;
      case kEnded: carves.push_back({false, picture}); return carves;
      default: break;  // dropped: cleared, not handed over
    }
  }
}

}  // namespace bw::test
