/*
 * Screens one cluster as a possible piece of a picture's entropy-coded image data.
 * WalkImageDataMarkers steps from one 0xFF byte to the next and stops at the end marker (setting
 * end) or at a marker image data never hold. ScreenCluster turns that walk into a verdict, then
 * judges only the bytes before the end marker: one repeated value, or Shannon entropy
 * (ByteEntropy, in bits per byte) below 6 over at least 1 KiB.
 */
#include "engine/deep/cluster_screen.h"

#include <array>
#include <cmath>
#include <cstring>

namespace bw {

namespace {

// Image data of a whole cluster carry close to 8 bits per byte; text about 4.5.
constexpr double kMinEntropy = 6.0;
// Shorter stretches say too little about their entropy.
constexpr size_t kEntropySample = 1024;

}  // namespace

const char* ScreenVerdictName(TScreenVerdict verdict) {
  switch (verdict) {
    case TScreenVerdict::Passes:
      return "passes";
    case TScreenVerdict::Constant:
      return "constant";
    case TScreenVerdict::LowEntropy:
      return "low entropy";
    case TScreenVerdict::BadMarker:
      return "bad marker";
    case TScreenVerdict::PictureStart:
      return "picture start";
  }
  return "?";
}

double ByteEntropy(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return 0;
  std::array<uint32_t, 256> counts{};
  for (uint8_t b : bytes) ++counts[b];
  double entropy = 0;
  const double total = static_cast<double>(bytes.size());
  for (uint32_t count : counts)
    if (count) {
      const double p = count / total;
      entropy -= p * std::log2(p);
    }
  return entropy;
}

TMarkerWalk WalkImageDataMarkers(std::span<const uint8_t> bytes, bool betweenScans) {
  using TFound = TMarkerWalk::TFound;
  // With no end marker, end stays at the size, so every byte counts as data.
  TMarkerWalk walk{TFound::Nothing, bytes.size()};
  int lastRestart = -1;
  const uint8_t* const data = bytes.data();
  const size_t size = bytes.size();
  size_t i = 0;
  while (i + 1 < size) {
    // The search leaves out the last byte so that data[i + 1] stays in range; a 0xFF as the final
    // byte is never judged.
    const void* found = std::memchr(data + i, 0xFF, size - 1 - i);
    if (!found) break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
    const uint8_t next = data[i + 1];
    if (next == 0x00 || next == 0xFF) {  // stuffing, or fill before a marker
      ++i;
      continue;
    }
    if (next == 0xD9) {
      walk.end = i;
      return walk;
    }
    if (next >= 0xD0 && next <= 0xD7) {
      const int number = next - 0xD0;
      // Restart numbers wrap modulo 8 (after 7 only 0 fits); the first one the walk meets may have
      // any number.
      if (lastRestart >= 0 && number != ((lastRestart + 1) & 7)) {
        walk.found = TFound::OtherMarker;
        return walk;
      }
      lastRestart = number;
      i += 2;
      continue;
    }
    if (betweenScans && (next == 0xC4 || next == 0xDA || next == 0xDD)) {
      // Restart markers count from 0 again in the next scan.
      lastRestart = -1;
      // A segment whose length bytes are cut off by the cluster's end stops the walk with nothing
      // found.
      if (i + 4 > size) break;
      const size_t length = static_cast<size_t>(data[i + 2]) << 8 | data[i + 3];
      if (length < 2) {
        walk.found = TFound::OtherMarker;
        return walk;
      }
      // The length counts its own two bytes: a length of 4 at i = 10 moves i to 16.
      i += 2 + length;
      continue;
    }
    walk.found = next == 0xD8 ? TFound::PictureStart : TFound::OtherMarker;
    return walk;
  }
  return walk;
}

TScreenVerdict ScreenCluster(std::span<const uint8_t> cluster) {
  const TMarkerWalk walk = WalkImageDataMarkers(cluster, false);
  if (walk.found == TMarkerWalk::TFound::PictureStart) return TScreenVerdict::PictureStart;
  if (walk.found == TMarkerWalk::TFound::OtherMarker) return TScreenVerdict::BadMarker;
  const size_t end = walk.end;
  const std::span<const uint8_t> data = cluster.first(end);
  // A cluster that opens with the end marker passes.
  if (data.empty()) return TScreenVerdict::Passes;
  bool constant = true;
  for (uint8_t b : data) constant = constant && b == data[0];
  if (constant && data.size() > 1) return TScreenVerdict::Constant;
  // Shorter data skip the entropy test and pass.
  if (data.size() >= kEntropySample && ByteEntropy(data) < kMinEntropy)
    return TScreenVerdict::LowEntropy;
  return TScreenVerdict::Passes;
}

}  // namespace bw
