#pragma once
// Finds JPEG pictures in the raw bytes of a volume and cuts each one out:
// header segments by their lengths, image data up to the end-of-image marker.
#include <atomic>
#include <cstdint>

#include "common/memory_stream.h"
#include "engine/block_reader.h"
#include "engine/deep/picture_size_limit.h"

namespace bw {

// Receives every carve that ends; `complete` is true only for a carve that
// reached its end-of-image marker. The carver clears the stream afterwards.
class IPictureSink {
 public:
  virtual ~IPictureSink() = default;
  virtual void StorePicture(TMemoryStream& picture, bool complete) = 0;
};

// How a carve ended: at its end-of-image marker, dropped at the size limit,
// cut short by a new picture start, or by the end of the volume (or a stop).
enum class TCarveOutcome : uint8_t { Complete, Dropped, CutAtNewStart, Ended };

// Told of every carve, with its byte range [start, end) on the volume, before
// the sink gets it, and, when it asks for them, of every position outside the
// pictures' header segments that passes the deep scan's wide start test.
class ICarveRecorder {
 public:
  virtual ~ICarveRecorder() = default;
  virtual void Carved(uint64_t start, uint64_t end, TCarveOutcome outcome) = 0;
  virtual bool WantsWideStarts() const = 0;
  virtual void WideStart(uint64_t offset) = 0;
};

// Runs until the volume ends or abortRequested is set. Without a recorder the
// search is exactly the standard scan's.
void RunPictureLoop(TBlockReader& reader, TMemoryStream& picture, IPictureSink& sink,
                    const std::atomic<bool>& abortRequested, ICarveRecorder* recorder = nullptr);

}  // namespace bw
