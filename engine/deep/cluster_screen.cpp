#include "engine/deep/cluster_screen.h"

#include <array>
#include <cmath>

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

TScreenVerdict ScreenCluster(std::span<const uint8_t> cluster) {
  size_t end = cluster.size();
  int lastRestart = -1;
  for (size_t i = 0; i + 1 < cluster.size(); ++i) {
    if (cluster[i] != 0xFF) continue;
    const uint8_t next = cluster[i + 1];
    if (next == 0x00) continue;
    if (next == 0xD9) {
      end = i;
      break;
    }
    if (next >= 0xD0 && next <= 0xD7) {
      const int number = next - 0xD0;
      if (lastRestart >= 0 && number != ((lastRestart + 1) & 7)) return TScreenVerdict::BadMarker;
      lastRestart = number;
      ++i;
      continue;
    }
    if (next == 0xFF) continue;  // fill bytes before a marker
    if (next == 0xD8) return TScreenVerdict::PictureStart;
    return TScreenVerdict::BadMarker;
  }
  const std::span<const uint8_t> data = cluster.first(end);
  if (data.empty()) return TScreenVerdict::Passes;
  bool constant = true;
  for (uint8_t b : data) constant = constant && b == data[0];
  if (constant && data.size() > 1) return TScreenVerdict::Constant;
  if (data.size() >= kEntropySample && ByteEntropy(data) < kMinEntropy)
    return TScreenVerdict::LowEntropy;
  return TScreenVerdict::Passes;
}

}  // namespace bw
