#pragma once
// Finds JPEG pictures in the raw bytes of a volume and cuts each one out:
// header segments by their lengths, image data up to the end-of-image marker.
#include <atomic>
#include <cstdint>

#include "common/memory_stream.h"
#include "engine/block_reader.h"

namespace bw {

inline constexpr size_t kMaxPictureSize = 15'728'640;

// Receives every carve that ends; `complete` is true only for a carve that
// reached its end-of-image marker. The carver clears the stream afterwards.
class IPictureSink {
 public:
  virtual ~IPictureSink() = default;
  virtual void StorePicture(TMemoryStream& picture, bool complete) = 0;
};

// Runs until the volume ends or abortRequested is set.
void RunPictureLoop(TBlockReader& reader, TMemoryStream& picture, IPictureSink& sink,
                    const std::atomic<bool>& abortRequested);

}  // namespace bw
