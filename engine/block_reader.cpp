/*
 * Presents a volume as one byte stream through two alternating block buffers, so a scan can peek
 * at a position without holding the whole volume. Start reads the first block on the calling
 * thread, then RequestFill asks for the following one. The following block is read either by
 * ReaderLoop on its own thread, when overlap is on, or by EnsureNext on demand. Both sides hand
 * work over through mutex_, wake_ and the fill fields. PeekBytes and Span load the next block
 * through EnsureNext and move onto it through SwitchBlock. TakeBlock and HandToScanner call the
 * hooks on the caller's thread; FillBlock on the reader side only polls abortRequested.
 */
#include "engine/block_reader.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace bw {
namespace {

// Adds a range behind the last of a list kept in order, joining neighbours.
void AddRange(std::vector<TUnreadableRange>& ranges, const TUnreadableRange& range) {
  // Only an exact touch joins: {100, 20} followed by {120, 8} becomes {100, 28}, while a gap of
  // one byte starts a new entry.
  if (!ranges.empty() && ranges.back().offset + ranges.back().length == range.offset) {
    ranges.back().length += range.length;
  } else {
    ranges.push_back(range);
  }
}

}  // namespace

uint32_t TBlockReader::BlockSizeFor(uint32_t sectorSize) {
  if (sectorSize == 0) sectorSize = 512;
  // Rounds down to a sector multiple: 3000-byte sectors give 17,476 × 3000 = 52,428,000.
  return kDefaultBlockSize / sectorSize * sectorSize;
}

TBlockReader::TBlockReader(IVolume& volume, uint32_t blockSize, TReaderHooks hooks, bool overlap)
    : volume_(volume),
      blockSize_(blockSize == 0 ? BlockSizeFor(volume.SectorSize()) : blockSize),
      hooks_(std::move(hooks)),
      overlap_(overlap),
      read_(volume, [this] { return Interrupted(); }) {
  // Uses the same 0-means-512 rule as BlockSizeFor, so a size it derived always passes the
  // multiple test.
  const uint32_t sector = volume.SectorSize() == 0 ? 512 : volume.SectorSize();
  if (blockSize_ < kMinBlockSize || blockSize_ % sector != 0)
    throw std::invalid_argument("block size must be a sector multiple of at least 128 KiB");
}

TBlockReader::~TBlockReader() { Stop(); }

void TBlockReader::Start() {
  // The buffers are allocated here rather than in the constructor, so Release can free them and a
  // new Start can allocate them again.
  blocks_[0].bytes = TPageBuffer(blockSize_);
  blocks_[1].bytes = TPageBuffer(blockSize_);
  scratch_.resize(kMaxPeek);
  current_ = 0;
  position_ = 0;
  // The first block is read synchronously before the thread exists, so blocks_[0] is never shared
  // with the reader at this point.
  FillBlock(blocks_[0], 0);
  TakeBlock(blocks_[0]);
  if (overlap_) thread_ = std::thread([this] { ReaderLoop(); });
  // The first block goes to blockFilled only after the next one is requested, so the hook runs
  // while the reader works.
  RequestFill();
  HandToScanner(blocks_[0]);
}

void TBlockReader::Stop() {
  // stop_ is set before the empty lock, so a ReaderLoop that has just tested its predicate under
  // the mutex cannot miss the notify. A second call (the destructor after Release) finds the
  // thread not joinable.
  stop_ = true;
  {
    std::lock_guard lock(mutex_);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TBlockReader::Release() {
  Stop();
  for (TBlock& block : blocks_) {
    // With count 0 and last set, PeekBytes returns nullptr and Span returns empty instead of
    // touching a freed buffer.
    block.bytes = TPageBuffer();
    block.count = 0;
    block.last = true;
  }
  nextLoaded_ = false;
  scratch_ = {};
}

bool TBlockReader::Interrupted() const {
  return stop_.load(std::memory_order_relaxed) ||
         (hooks_.abortRequested != nullptr &&
          hooks_.abortRequested->load(std::memory_order_relaxed));
}

// Reads one block: short reads are continued until the block is full, a read
// returns 0, or the volume's size is reached. A damaged stretch is narrowed
// down and its unreadable bytes read as zeros.
void TBlockReader::FillBlock(TBlock& block, uint64_t start) {
  block.start = start;
  block.count = 0;
  block.last = false;
  block.unreadable.clear();
  const size_t got = read_.Read(start, block.bytes.data(), blockSize_, block.unreadable);
  block.count = got;
  // With a 100 MiB volume and 50 MiB blocks, the block at 50 MiB ends at the volume size and is
  // marked last, so no empty third read follows. After an abort, the block read so far becomes the
  // end of the stream.
  block.last = got < blockSize_ || start + got >= volume_.Size() || Interrupted();
  block.scanned = false;
}

void TBlockReader::HandToScanner(TBlock& block) {
  // scanned keeps a block from reaching the hook twice: EnsureNext hands the last block over
  // early, and SwitchBlock would otherwise hand it over again.
  if (block.scanned || block.count == 0 || !hooks_.blockFilled) return;
  block.scanned = true;
  hooks_.blockFilled(std::span<const uint8_t>(block.bytes.data(), block.count), block.start);
}

// Asks for the block after the current one, unless nothing follows it.
void TBlockReader::RequestFill() {
  const TBlock& current = blocks_[current_];
  // nextLoaded_ means the other buffer still holds an unconsumed block that must not be
  // overwritten.
  if (current.last || nextLoaded_ || fillRequested_) return;
  fillRequested_ = true;
  if (!overlap_) return;  // read on demand in EnsureNext
  {
    std::lock_guard lock(mutex_);
    fillWanted_ = true;
    // Clearing fillDone_ here makes EnsureNext wait for this request, not an earlier completion.
    fillDone_ = false;
    // Only a last block can be short, so the following block starts exactly one block size later.
    fillStart_ = current.start + blockSize_;
    fillIndex_ = 1 - current_;
  }
  wake_.notify_all();
}

void TBlockReader::ReaderLoop() {
  for (;;) {
    uint64_t start = 0;
    int index = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || fillWanted_; });
      if (stop_) return;
      fillWanted_ = false;
      start = fillStart_;
      index = fillIndex_;
    }
    std::exception_ptr error;
    try {
      // An exception escaping a thread function would terminate the program, so it is carried to
      // the caller in fillError_.
      FillBlock(blocks_[index], start);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      fillError_ = error;
      // Set on failure too, so EnsureNext never waits forever.
      fillDone_ = true;
    }
    wake_.notify_all();
  }
}

// Makes the block after the current one available; false when none follows.
bool TBlockReader::EnsureNext() {
  if (nextLoaded_) return true;
  if (blocks_[current_].last) return false;
  RequestFill();
  TBlock& next = blocks_[1 - current_];
  if (overlap_) {
    std::unique_lock lock(mutex_);
    // Waits in one-second slices, and the mutex is released around stillReading so the hook never
    // holds it.
    while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return fillDone_; })) {
      if (hooks_.stillReading) {
        lock.unlock();
        hooks_.stillReading(read_.Reached());
        lock.lock();
      }
    }
    fillDone_ = false;
    if (fillError_) {
      // Cleared before rethrowing, so a later call requests the block again.
      fillRequested_ = false;
      std::rethrow_exception(std::exchange(fillError_, nullptr));
    }
  } else {
    FillBlock(next, blocks_[current_].start + blockSize_);
  }
  fillRequested_ = false;
  nextLoaded_ = true;
  TakeBlock(next);
  // An empty read ends the stream at the current block and makes the function report no next
  // block.
  if (next.count == 0) blocks_[current_].last = true;
  // The scan may end in the last block before it moves into it.
  if (next.last) HandToScanner(next);
  return next.count != 0;
}

void TBlockReader::SwitchBlock() {
  current_ = 1 - current_;
  nextLoaded_ = false;
  // The buffer just left becomes the target of the next fill, so pointers into it from earlier
  // calls are no longer valid.
  RequestFill();
  HandToScanner(blocks_[current_]);
}

void TBlockReader::TakeBlock(TBlock& block) {
  bytesRead_ += block.count;
  for (const TUnreadableRange& range : block.unreadable) {
    AddRange(unreadable_, range);
    if (hooks_.unreadable) hooks_.unreadable(range);
  }
  if (block.count != 0 && hooks_.blockTaken) hooks_.blockTaken();
}

const uint8_t* TBlockReader::PeekBytes(size_t n) {
  if (n == 0 || n > kMaxPeek) throw std::invalid_argument("peek size out of range");
  for (;;) {
    const TBlock& current = blocks_[current_];
    if (position_ < current.start) throw std::logic_error("the scan went back before its block");
    const uint64_t offset = position_ - current.start;
    if (offset + n <= current.count) return current.bytes.data() + offset;
    if (current.last || !EnsureNext()) return nullptr;
    const TBlock& next = blocks_[1 - current_];
    // Switch once the scan is well into the next block, so that short steps
    // back never need the block that gets refilled.
    if (offset > blockSize_ + 50ull) {
      SwitchBlock();
      continue;
    }
    if (offset >= blockSize_) {
      const uint64_t inNext = offset - blockSize_;
      return inNext + n <= next.count ? next.bytes.data() + inNext : nullptr;
    }
    // A block that is not last holds exactly blockSize_ bytes. With offset 131,000 and n = 100,
    // head is 72, and 28 bytes come from the next block; the scratch copy is reused on every call.
    const size_t head = blockSize_ - static_cast<size_t>(offset);
    if (n - head > next.count) return nullptr;
    std::memcpy(scratch_.data(), current.bytes.data() + offset, head);
    std::memcpy(scratch_.data() + head, next.bytes.data(), n - head);
    return scratch_.data();
  }
}

std::span<const uint8_t> TBlockReader::Span() {
  for (;;) {
    const TBlock& current = blocks_[current_];
    if (position_ < current.start) throw std::logic_error("the scan went back before its block");
    const uint64_t offset = position_ - current.start;
    if (offset < current.count) return {current.bytes.data() + offset, current.count - offset};
    // Span never crosses a block end; the caller advances and calls again to reach the next
    // buffer.
    if (current.last || !EnsureNext()) return {};
    if (offset > blockSize_ + 50ull) {
      SwitchBlock();
      continue;
    }
    const TBlock& next = blocks_[1 - current_];
    const uint64_t inNext = offset - blockSize_;
    if (inNext < next.count) return {next.bytes.data() + inNext, next.count - inNext};
    return {};
  }
}

// May block while the following block is read, since Span loads it to tell whether any bytes
// follow.
bool TBlockReader::Ended() { return Span().empty(); }

}  // namespace bw
