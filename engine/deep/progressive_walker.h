#pragma once
// Walks a progressive JPEG picture's scans, from its first image-data byte to
// its end marker, without building the picture: it decodes every code word
// of every scan (DC and AC, first and refining), checks that each scan ends
// exactly where its data end, reads the segments between the scans (tables,
// restart interval, the next scan's header) and checks that the scans bring
// every coefficient's bits in order (coefficient_bits.h), up to the end
// marker. A refining AC scan reads a bit for every coefficient that is
// non-zero already, so the walker keeps one bit per coefficient; everything
// else fits in a small value that can be saved at a cluster boundary and
// resumed there with other clusters behind it, as the baseline walker's.
//
// What passes here decodes in step to the end: only libjpeg says the
// picture is whole, but what fails here is not the picture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/deep/coefficient_bits.h"
#include "engine/deep/scan_walker.h"
#include "engine/deep/segment_chain.h"

namespace bw {

struct TProgressiveScan {
  std::array<int, 4> components{};  // frame indices, in scan order
  int count = 0;
  std::array<int, 4> dcTable{}, acTable{};
  int ss = 0, se = 0, ah = 0, al = 0;
};

struct TProgressiveState {
  size_t unit = 0, offset = 0;
  uint64_t stream = 0;  // bytes consumed since the walk's first byte
  uint64_t bitBuffer = 0;
  int realBits = 0, padBits = 0;
  bool atMarker = false, ended = false, overrun = false;
  uint8_t marker = 0;
  bool inScan = false;  // else a marker segment is due (`pending`)
  uint8_t pending = 0;
  int scans = 0;  // scans begun
  TProgressiveScan scan;
  uint64_t mcu = 0;  // MCUs of the scan done
  uint32_t eobRun = 0;
  std::array<int, 4> predictor{};
  int nextRestart = 0;
  uint32_t restartInterval = 0;
  TCoefficientBits bits{1};
  size_t tables = 0;                // tables defined so far
  std::array<int, 8> table{};       // per DC (0-3) and AC (4-7) slot: its table, -1 none
  size_t nonZeroChanges = 0;        // coefficients made non-zero so far
  uint64_t dcMcus = 0;              // MCUs of the brightness's DC scan decoded
  TWalkStatus status = TWalkStatus::Running;
};

class TProgressiveWalker {
 public:
  using TUnitFeed = std::function<std::span<const uint8_t>(size_t index)>;
  // Called when the walk moves on to unit `unit`, with the state at the start
  // of the step under way (an MCU, or a marker segment between scans):
  // restoring it and handing out other bytes from `unit` on does that step
  // again over them.
  using TBoundaryHook = std::function<void(size_t unit, const TProgressiveState& stepStart)>;

  // `header` holds the picture from FF D8 to its first image-data byte;
  // `chain` is its segment chain (well-formed, progressive, Huffman-coded).
  TProgressiveWalker(std::span<const uint8_t> header, const TSegmentChain& chain, TUnitFeed feed);

  // False (with Why()) for what the walker does not take: a frame over the
  // memory libjpeg may use, more than 4 components, another precision.
  bool Supported() const { return why_.empty(); }
  const std::string& Why() const { return why_; }

  // Starts at `offset` of unit `unit` (the first image-data byte).
  void Start(size_t unit, size_t offset);

  // Which coefficients the walk so far made non-zero, and the tables it
  // defined: what a state saved during it needs besides itself. Restoring a
  // state needs the trail of the walk that saved it.
  struct TTrail {
    uint64_t id = 0;
    std::vector<uint64_t> nonZeroLog;
    std::vector<THuffmanDecoder> tables;
  };
  TTrail Trail();
  void Restore(const TProgressiveState& state, const TTrail& trail);
  const TProgressiveState& State() const { return state_; }
  void OnBoundary(TBoundaryHook hook) { hook_ = std::move(hook); }

  // Walks until the end marker (Finished) or a fault (Broken, OutOfData).
  TWalkStatus Run();
  const std::string& Problem() const { return problem_; }

  // The picture at 1/8 scale as its first DC scan gives it (the DC scan
  // that holds the brightness), per MCU of the frame, as the baseline
  // walker keeps it; valid up to State().dcMcus.
  const std::vector<TMcuBrightness>& Brightness() const { return brightness_; }
  // What a scene measure compares of it.
  int BlocksAcross() const { return components_.empty() ? 1 : std::min(components_[0].h, 4); }
  int Colours() const { return components_.size() >= 3 ? 2 : 0; }
  // Whether `state` lies in that DC scan.
  bool InBrightnessScan(const TProgressiveState& state) const {
    return state.inScan && BrightnessScan(state.scan);
  }

  // Where a join at `state` lies in the picture: the block (of the scan's
  // component, or the MCU of an interleaved scan) the step decodes, on a
  // grid of cells `cellWidth` × `cellHeight` pixels. False when the step is
  // no block (between scans, at a scan's end).
  struct TJoinCell {
    uint64_t index = 0;
    unsigned cellWidth = 8, cellHeight = 8;
  };
  bool JoinCell(const TProgressiveState& state, TJoinCell& cell) const;

 private:
  struct TComponent {
    int h = 1, v = 1;
    uint32_t blocksAcross = 0, blocksDown = 0;
    uint64_t firstBlock = 0;  // in nonZero_
  };

  bool NextByte(uint8_t& byte);
  bool ReadMarker(uint8_t& code);
  void Fill(int bits) {
    if (state_.realBits + state_.padBits < bits) Refill(bits);
  }
  void Refill(int bits);
  bool Take(int bits, uint32_t& value);
  bool Decode(int slot, int& symbol);
  bool Step();
  bool DecodeMcu();
  bool DecodeBlock(int scanComponent, uint64_t block, int* dc = nullptr);
  bool BrightnessScan(const TProgressiveScan& scan) const {
    return scan.ss == 0 && scan.ah == 0 && scan.components[0] == 0 &&
           (scan.count > 1 || components_.size() == 1);
  }
  bool EndOfData(bool endOfScan);
  bool Segment();
  std::string Apply(uint8_t marker, std::span<const uint8_t> payload);
  std::string ReadScanHeader(std::span<const uint8_t> payload);
  uint64_t ScanMcus(const TProgressiveScan& scan) const;
  bool NonZero(uint64_t block, int k) const {
    return (nonZero_[static_cast<size_t>(block)] >> k) & 1;
  }
  void SetNonZero(uint64_t block, int k);
  bool Fail(const char* problem);

  TUnitFeed feed_;
  TBoundaryHook hook_;
  std::string why_;
  std::vector<TComponent> components_;
  std::vector<int> componentIds_;  // of the frame's components, in frame order
  uint32_t mcusAcross_ = 0, mcusDown_ = 0;
  int hMax_ = 1, vMax_ = 1;
  std::span<const uint8_t> unit_;
  size_t unitLoaded_ = ~size_t{0};
  TProgressiveState state_, header_, stepStart_;
  std::vector<THuffmanDecoder> tables_;      // in the order defined
  std::vector<uint64_t> nonZero_;            // per block: which coefficients are non-zero
  std::vector<uint64_t> nonZeroLog_;         // block << 6 | k, in the order set
  std::vector<TMcuBrightness> brightness_;
  std::array<int, 4> dcStep_{1, 1, 1, 1};    // DC quantisation step per quantisation table
  std::vector<int> quantTable_;              // per frame component
  std::string problem_;
  uint64_t trails_ = 0;   // trails handed out
  uint64_t trailId_ = 0;  // the trail the walk follows, 0 when none
  size_t agree_ = 0;      // leading entries of nonZeroLog_ that are that trail's
};

}  // namespace bw
