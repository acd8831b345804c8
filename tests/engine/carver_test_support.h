/*
 * Helpers for carver tests. TRecordingSink keeps each StorePicture call as a TCarve of the
 * completeness flag and the picture bytes. FastCarve wraps the given bytes in a TMemoryVolume,
 * starts a TBlockReader on it and runs RunPictureLoop with an abort flag that stays false, then
 * returns the recorded carves. CompletePictures keeps the bytes of complete carves only, and Noise
 * and Place build volumes that hold pictures at chosen offsets.
 */
#pragma once
// Runs the real carver over an in-memory volume and records every carve.
#include <atomic>
#include <random>
#include <vector>

#include "engine/block_reader.h"
#include "engine/jpeg_carver.h"
#include "support/memory_volume.h"
#include "support/reference_carver.h"

namespace bw::test {

class TRecordingSink : public IPictureSink {
 public:
  void StorePicture(TMemoryStream& picture, bool complete) override {
    carves.push_back({complete, picture.Bytes()});
  }
  std::vector<TCarve> carves;
};

inline constexpr uint32_t kSmallBlock = 128 * 1024;
// The same, short, for the tables of offsets around block ends.
inline constexpr size_t B = kSmallBlock;

inline std::vector<TCarve> FastCarve(const std::vector<uint8_t>& bytes, uint32_t blockSize = kSmallBlock,
                                     bool overlap = true, size_t maxRead = SIZE_MAX,
                                     ICarveRecorder* recorder = nullptr) {
  TMemoryVolume volume(bytes);
  volume.LimitReadsTo(maxRead);
  TBlockReader reader(volume, blockSize, {}, overlap);
  reader.Start();
  TMemoryStream picture;
  TRecordingSink sink;
  std::atomic<bool> abort{false};
  RunPictureLoop(reader, picture, sink, abort, recorder);
  return sink.carves;
}

inline std::vector<std::vector<uint8_t>> CompletePictures(const std::vector<TCarve>& carves) {
  std::vector<std::vector<uint8_t>> out;
  for (const TCarve& c : carves)
    if (c.complete) out.push_back(c.bytes);
  return out;
}

// Random bytes that hold no picture start of their own.
inline std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  for (size_t i = 0; i + 1 < size; ++i)
    if (out[i] == 0xFF && out[i + 1] == 0xD8) out[i + 1] = 0xD7;
  return out;
}

inline void Place(std::vector<uint8_t>& volume, size_t offset, const std::vector<uint8_t>& bytes) {
  // The caller must keep offset + bytes.size() within the volume.
  std::copy(bytes.begin(), bytes.end(), volume.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace bw::test
