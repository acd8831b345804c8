#pragma once
// Walks the image data of a baseline JPEG picture (one interleaved scan,
// Huffman coding) MCU by MCU without building the picture: it checks the code
// words, the coefficient counts, the restart markers and the end marker, and
// keeps the brightness of each MCU's blocks (their DC values), which is the
// picture at 1/8 scale. Its whole state fits in a small value, so a walk can
// be saved at a cluster boundary and resumed there with other clusters
// behind it: that is what makes trying many continuations cheap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/deep/segment_chain.h"

namespace bw {

struct THuffmanDecoder {
  bool defined = false;
  // Codes of up to kLookupBits bits: (length << 8 | symbol), 0 when longer.
  static constexpr int kLookupBits = 9;
  std::array<uint16_t, 1 << kLookupBits> lookup{};
  std::array<int32_t, 17> minCode{};  // per length: first and last code, -1 when none
  std::array<int32_t, 17> maxCode{};
  std::array<int32_t, 17> valueOffset{};
  std::array<uint8_t, 256> values{};
};

// Builds `table` from a DHT entry: the code counts per length (16 bytes) and
// the symbols. False when more codes are given than their lengths allow.
bool BuildHuffmanDecoder(std::span<const uint8_t> counts, std::span<const uint8_t> symbols,
                         THuffmanDecoder& table);

struct TScanComponent {
  int h = 1, v = 1;  // blocks per MCU across and down
  int dcTable = 0, acTable = 0;
};

// What the walker needs from the header.
struct TScanSetup {
  bool supported = false;
  std::string why;  // when not supported
  uint32_t mcusPerRow = 0, mcuRows = 0;
  uint32_t restartInterval = 0;
  std::vector<TScanComponent> components;  // in scan order; the first is the brightness
  std::array<int, 4> dcStep{1, 1, 1, 1};   // DC quantisation step per scan component
  std::array<THuffmanDecoder, 4> dc{}, ac{};
  int blocksPerMcu = 0;

  uint64_t McuCount() const { return uint64_t{mcusPerRow} * mcuRows; }
  // The fewest bytes of image data the frame can have: every block takes a
  // DC code and an AC code (or end of block) of one bit at least. A frame
  // that needs more than a picture may hold is no picture of ours, whatever
  // its header says.
  uint64_t SmallestDataSize() const { return (McuCount() * uint64_t(blocksPerMcu) * 2 + 7) / 8; }
};

// `header` holds the picture from FF D8 to the first image-data byte.
TScanSetup MakeScanSetup(std::span<const uint8_t> header, const TSegmentChain& chain);

// The picture at 1/8 scale, per MCU: the brightness of its top and bottom
// rows of blocks (up to 4 blocks across) and the colour of its first block
// of the second and third component, as offsets from mid-grey in pixel steps.
struct TMcuBrightness {
  std::array<int16_t, 4> top{}, bottom{};
  std::array<int16_t, 2> colour{};
};

enum class TWalkStatus {
  Running,    // stopped at the MCU limit asked for
  Finished,   // every MCU decoded, then the end marker
  Broken,     // the data cannot belong to the picture from here on
  OutOfData,  // the units ended
};

// Where the walker reads: unit `unit`, `offset` bytes into it.
struct TWalkState {
  size_t unit = 0, offset = 0;
  uint64_t stream = 0;  // bytes consumed since the walk's first byte
  uint64_t bitBuffer = 0;
  int realBits = 0, padBits = 0;
  bool atMarker = false, ended = false, overrun = false;
  uint8_t marker = 0;
  std::array<int, 4> predictor{};
  uint64_t mcu = 0;  // MCUs done
  int nextRestart = 0;
  TWalkStatus status = TWalkStatus::Running;
};

class TScanWalker {
 public:
  // Hands out unit i of the stream; an empty span ends it.
  using TUnitFeed = std::function<std::span<const uint8_t>(size_t index)>;
  // Called when the walk moves on to unit `unit` (also when the feed then has
  // no such unit), with the state at the start of the MCU being decoded:
  // restoring that state and handing out other bytes from `unit` on decodes
  // that MCU again over them.
  using TBoundaryHook = std::function<void(size_t unit, const TWalkState& mcuStart)>;

  TScanWalker(const TScanSetup& setup, TUnitFeed feed);

  // Starts at `offset` of unit `unit` (the first image-data byte).
  void Start(size_t unit, size_t offset);
  // Starts behind restart marker `restart` (0 to 7) that ends at `offset` of
  // unit `unit`, counting MCUs from 0 there: a stretch of image data decoded
  // on its own, whatever picture it belongs to.
  void StartBehindRestart(size_t unit, size_t offset, int restart);
  void Restore(const TWalkState& state) {
    state_ = state;
    unitLoaded_ = ~size_t{0};  // the feed may hand out other bytes now
  }
  const TWalkState& State() const { return state_; }
  void OnBoundary(TBoundaryHook hook) { hook_ = std::move(hook); }

  // Walks until `mcuLimit` MCUs are done or the walk stops.
  TWalkStatus Run(uint64_t mcuLimit);

  // Brightness per MCU, indexed by MCU number; valid up to State().mcu. It
  // grows with the MCUs decoded (never more than the furthest walk reached),
  // so memory follows the bytes walked, not the size the header claims.
  std::vector<TMcuBrightness>& Brightness() { return brightness_; }
  // A walk that only needs its verdict keeps no brightness (Brightness()
  // stays empty); the checks made are the same.
  void KeepBrightness(bool keep) { keepBrightness_ = keep; }
  const std::string& Problem() const { return problem_; }

 private:
  bool NextByte(uint8_t& byte);
  void Fill(int bits) {
    if (state_.realBits + state_.padBits < bits) Refill(bits);
  }
  void Refill(int bits);
  bool ReadMarker(uint8_t& code);
  bool DecodeMcu();
  bool Restart();
  bool Finish();
  TWalkStatus Fail(const char* problem);

  const TScanSetup& setup_;
  TUnitFeed feed_;
  TBoundaryHook hook_;
  std::span<const uint8_t> unit_;
  size_t unitLoaded_ = ~size_t{0};
  TWalkState state_;
  TWalkState mcuStart_;
  std::vector<TMcuBrightness> brightness_;
  bool keepBrightness_ = true;
  std::string problem_;
};

}  // namespace bw
