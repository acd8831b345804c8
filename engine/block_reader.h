#pragma once
// Presents a whole volume to the carver as one long run of bytes while
// holding only two blocks of it. A reader thread fills the block after the
// current one while the carver works, so reading and carving overlap; every
// block is read once, in order. Runs that cross a block end are copied into a
// scratch buffer. The volume ends at the last byte actually read.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/page_buffer.h"
#include "engine/volume_read.h"
#include "platform/volume.h"

namespace bw {

inline constexpr uint32_t kDefaultBlockSize = 52'428'800;  // 50 MiB
inline constexpr size_t kMaxPeek = 65'537;
inline constexpr uint32_t kMinBlockSize = 128 * 1024;

// What the reader tells its owner. All calls arrive on the thread that calls
// Start() and PeekBytes() (the job's thread), never on the reader thread.
struct TReaderHooks {
  // A block was taken into use: the job adds its progress step here.
  std::function<void()> blockTaken = {};
  // Bytes that could not be read (they read as zeros).
  std::function<void(const TUnreadableRange&)> unreadable = {};
  // While the job waits for a block that is being read slowly (a damaged
  // stretch is retried sector by sector), called about once a second with
  // the volume offset the reading has reached.
  std::function<void(uint64_t offsetReached)> stillReading = {};
  // Every block's bytes, with the volume offset of their first byte, so that
  // other scanners look at them without reading again. Called as the scan
  // moves into a block (the first one in Start()), once the reader thread is
  // already reading the block after it: the hook's work overlaps the reading
  // instead of delaying it (reading sets the pace on a fast volume). One
  // block at a time, in volume order, each once; the last block as soon as it
  // is read, as the scan may end before it moves into it.
  std::function<void(std::span<const uint8_t> bytes, uint64_t offset)> blockFilled = {};
  // Polled between retries of a damaged stretch.
  const std::atomic<bool>* abortRequested = nullptr;
};

class TBlockReader {
 public:
  // blockSize 0 picks the largest multiple of the sector size not above
  // 50 MiB; any other value must be a sector multiple of at least 128 KiB.
  TBlockReader(IVolume& volume, uint32_t blockSize, TReaderHooks hooks, bool overlap = true);
  ~TBlockReader();
  TBlockReader(const TBlockReader&) = delete;
  TBlockReader& operator=(const TBlockReader&) = delete;

  static uint32_t BlockSizeFor(uint32_t sectorSize);

  // Reads the first block. Throws EVolumeFailed or std::system_error.
  void Start();
  // Ends the reader thread; no hook is called afterwards.
  void Stop();
  // Stops, and gives the block buffers back to the system; nothing can be
  // peeked afterwards. The figures (BytesRead, UnreadableRanges) stay.
  void Release();

  // N contiguous bytes at Position(), valid until the next call; nullptr when
  // the volume holds fewer than n bytes from there. 1 <= n <= kMaxPeek.
  const uint8_t* PeekBytes(size_t n);
  // The bytes from Position() to the end of the buffer that holds them (empty
  // at the end of the volume). Valid until the next PeekBytes or Span call.
  std::span<const uint8_t> Span();

  uint64_t Position() const { return position_; }
  void SetPosition(uint64_t position) { position_ = position; }
  void Advance(uint64_t n) { position_ += n; }
  // True once Position() is at or past the last byte read and no more follow.
  bool Ended();

  uint32_t BlockSize() const { return blockSize_; }
  uint64_t VolumeSize() const { return volume_.Size(); }
  uint64_t BytesRead() const { return bytesRead_; }
  const std::vector<TUnreadableRange>& UnreadableRanges() const { return unreadable_; }

 private:
  struct TBlock {
    TPageBuffer bytes;
    uint64_t start = 0;  // volume offset of bytes[0]
    size_t count = 0;    // bytes read into it
    bool last = false;   // nothing of the volume follows this block
    bool scanned = false;  // handed to the blockFilled hook
    std::vector<TUnreadableRange> unreadable;
  };

  void FillBlock(TBlock& block, uint64_t start);
  void HandToScanner(TBlock& block);
  bool Interrupted() const;
  void RequestFill();
  bool EnsureNext();
  void SwitchBlock();
  void TakeBlock(TBlock& block);
  void ReaderLoop();

  IVolume& volume_;
  uint32_t blockSize_;
  TReaderHooks hooks_;
  bool overlap_;

  TBlock blocks_[2];
  int current_ = 0;
  bool nextLoaded_ = false;     // blocks_[1 - current_] holds the following block
  bool fillRequested_ = false;  // the reader thread was asked for that block
  std::vector<uint8_t> scratch_;
  uint64_t position_ = 0;
  uint64_t bytesRead_ = 0;
  std::atomic<bool> stop_{false};
  TVolumeRead read_;  // used by the reader side only
  std::vector<TUnreadableRange> unreadable_;

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool fillWanted_ = false;
  bool fillDone_ = false;
  uint64_t fillStart_ = 0;
  int fillIndex_ = 1;  // buffer the reader thread fills
  std::exception_ptr fillError_;
};

}  // namespace bw
