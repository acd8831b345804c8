#pragma once
// The wide start test of the deep scan: FF D8 FF followed by any marker that
// can open a JPEG file's header — an application segment, a quantisation or
// Huffman table, a frame header, a restart interval or a comment — not only
// the APP0/APP1 with an identifier that the standard scan asks for.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace bw {

inline constexpr size_t kWideStartSpan = 4;

// APPn, DQT, DHT, SOFn (not the reserved C8 or the DAC CC), DRI, COM.
inline bool CanBeginPicture(uint8_t marker) {
  if (marker >= 0xE0 && marker <= 0xEF) return true;
  if (marker >= 0xC0 && marker <= 0xCF) return marker != 0xC8 && marker != 0xCC;
  return marker == 0xDB || marker == 0xDD || marker == 0xFE;
}

// `available` bytes exist from p.
inline bool IsWideStart(const uint8_t* p, size_t available) {
  return available >= kWideStartSpan && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF &&
         CanBeginPicture(p[3]);
}

// Calls found(offset) for every position in `bytes` that passes the wide
// start test with all four bytes inside `bytes`, as offsets from `base`, in
// order. The first pass runs it over every byte it searches.
template <class TFound>
inline void ForEachWideStart(std::span<const uint8_t> bytes, uint64_t base, TFound&& found) {
  if (bytes.size() < kWideStartSpan) return;
  const uint8_t* data = bytes.data();
  const size_t limit = bytes.size() - kWideStartSpan + 1;
  size_t i = 0;
  while (i < limit) {
    const void* ff = std::memchr(data + i, 0xFF, limit - i);
    if (!ff) return;
    i = static_cast<size_t>(static_cast<const uint8_t*>(ff) - data);
    if (IsWideStart(data + i, bytes.size() - i)) found(base + i);
    ++i;
  }
}

// The same, appended to `starts`.
inline void FindWideStarts(std::span<const uint8_t> bytes, uint64_t base,
                           std::vector<uint64_t>& starts) {
  ForEachWideStart(bytes, base, [&starts](uint64_t offset) { starts.push_back(offset); });
}

}  // namespace bw
