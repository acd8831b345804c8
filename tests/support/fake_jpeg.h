#pragma once
// Byte-level JPEG layouts for carver tests: the segments the carver walks,
// with made-up image data (no decoder looks at it).
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/jpeg_start.h"

namespace bw::test {

enum class TFirstSegment { Jfif, Exif, Xmp, QuantTable };

inline void AppendSegment(std::vector<uint8_t>& out, uint8_t code,
                          const std::vector<uint8_t>& payload) {
  const size_t length = payload.size() + 2;
  out.insert(out.end(),
             {0xFF, code, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  out.insert(out.end(), payload.begin(), payload.end());
}

// Entropy-coded-like bytes: every FF is stuffed with 00, with restart
// markers now and then when `restarts` is set.
inline std::vector<uint8_t> FakeImageData(size_t size, uint32_t seed, bool restarts = false) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> data;
  data.reserve(size + 2);
  int rst = 0;
  while (data.size() < size) {
    const uint8_t b = static_cast<uint8_t>(rng());
    data.push_back(b);
    if (b == 0xFF) data.push_back(0x00);
    if (restarts && rng() % 997 == 0) {
      data.push_back(0xFF);
      data.push_back(static_cast<uint8_t>(0xD0 + (rst++ & 7)));
    }
  }
  return data;
}

struct TFakeJpegRecipe {
  TFirstSegment first = TFirstSegment::Jfif;
  size_t dataSize = 2000;
  uint32_t seed = 1;
  bool thumbnail = false;  // a small JPEG, with its own FF D9, inside the EXIF segment
  bool restarts = false;
  bool fillBytes = false;  // FF FF before a marker in the header
};

inline std::vector<uint8_t> FakeJpeg(const TFakeJpegRecipe& recipe) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  std::vector<uint8_t> payload;
  switch (recipe.first) {
    case TFirstSegment::Jfif:
      payload = {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0};
      AppendSegment(out, 0xE0, payload);
      break;
    case TFirstSegment::Exif: {
      payload = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      if (recipe.thumbnail) {
        const std::vector<uint8_t> thumb = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 1,    2,   0xFF,
                                            0xDA, 0x00, 0x03, 0,    0x11, 0x22, 0xFF, 0xD9};
        payload.insert(payload.end(), thumb.begin(), thumb.end());
      }
      AppendSegment(out, 0xE1, payload);
      break;
    }
    case TFirstSegment::Xmp: {
      payload.assign(kXmpIdText, kXmpIdText + kXmpIdLength);
      const std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta/>";
      payload.insert(payload.end(), packet.begin(), packet.end());
      AppendSegment(out, 0xE1, payload);
      break;
    }
    case TFirstSegment::QuantTable:
      break;
  }
  if (recipe.fillBytes) out.insert(out.end(), {0xFF, 0xFF});
  AppendSegment(out, 0xDB, std::vector<uint8_t>(65, 7));
  AppendSegment(out, 0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0});
  AppendSegment(out, 0xDA, {1, 1, 0, 0, 63, 0});
  const std::vector<uint8_t> data = FakeImageData(recipe.dataSize, recipe.seed, recipe.restarts);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

}  // namespace bw::test
