/*
 * Walks the entropy-coded data of an 8-bit progressive Huffman JPEG without making pixels. It
 * checks that every scan, restart marker and segment between scans holds together, and tracks
 * which AC coefficients of each block have turned non-zero, since refining scans depend on that.
 * The constructor parses the header once into `header_`; Start returns to that state at a unit and
 * offset of the bytes `feed_` hands out, and Run then calls Step until the walk finishes, breaks
 * or runs out of data. Trail and Restore roll the walk back to an earlier state: the non-zero bits
 * and Huffman tables are undone or replayed from logs, and a state carries only counts into those
 * logs.
 */
#include "engine/deep/progressive_walker.h"

#include <algorithm>

namespace bw {

namespace {

// libjpeg keeps a progressive picture's coefficients, 128 bytes a block, and
// may use this much memory (jpeg_probe.h): a frame with more blocks is
// decoded by nobody here.
constexpr uint64_t kProbeMemory = 128ull << 20;
// Each block holds 64 coefficients of two bytes, so kProbeMemory allows at most 1,048,576 blocks.
constexpr uint64_t kCoefficientBytes = 128;
// The most blocks JPEG allows in the MCU of an interleaved scan.
constexpr int kMaxBlocksInMcu = 10;

}  // namespace

// Checks the frame, lays out each component's blocks one after another in `nonZero_`, and applies
// the header's segments so that `header_` holds the state at the start of the first scan's data;
// on any failure it leaves a reason in `why_` and stops early.
TProgressiveWalker::TProgressiveWalker(std::span<const uint8_t> header, const TSegmentChain& chain,
                                       TUnitFeed feed)
    : feed_(std::move(feed)) {
  const TFrameInfo& frame = chain.frame;
  if (chain.status != TChainStatus::WellFormed || !frame.Progressive() || !frame.HuffmanCoded()) {
    why_ = "not a well-formed progressive Huffman-coded picture";
    return;
  }
  if (frame.precision != 8) {
    why_ = "only 8-bit pictures are rebuilt";
    return;
  }
  if (frame.components.empty() || frame.components.size() > 4 || frame.width == 0 ||
      frame.height == 0) {
    why_ = "a frame of no or more than four components";
    return;
  }
  // The largest sampling factors set an interleaved MCU's size in pixels.
  for (const TFrameComponent& c : frame.components) {
    hMax_ = std::max<int>(hMax_, c.h);
    vMax_ = std::max<int>(vMax_, c.v);
  }
  uint64_t blocks = 0;
  for (const TFrameComponent& c : frame.components) {
    TComponent k;
    // A lone component is not interleaved: its blocks are its MCUs.
    k.h = frame.components.size() == 1 ? 1 : c.h;
    k.v = frame.components.size() == 1 ? 1 : c.v;
    const int hMax = frame.components.size() == 1 ? 1 : hMax_;
    const int vMax = frame.components.size() == 1 ? 1 : vMax_;
    // A component's size in samples rounds up: width 100 with h 1 and hMax 2 gives 50 samples,
    // which is 7 blocks across.
    const uint64_t width = (uint64_t{frame.width} * static_cast<uint64_t>(k.h) + hMax - 1) /
                           static_cast<uint64_t>(hMax);
    const uint64_t height = (uint64_t{frame.height} * static_cast<uint64_t>(k.v) + vMax - 1) /
                            static_cast<uint64_t>(vMax);
    k.blocksAcross = static_cast<uint32_t>((width + 7) / 8);
    k.blocksDown = static_cast<uint32_t>((height + 7) / 8);
    // All components share one block index space, each starting after the blocks of the components
    // before it.
    k.firstBlock = blocks;
    blocks += uint64_t{k.blocksAcross} * k.blocksDown;
    components_.push_back(k);
  }
  // A single-component frame's MCU is one 8x8 block, whatever sampling factors it declares.
  if (frame.components.size() == 1) hMax_ = vMax_ = 1;
  if (blocks * kCoefficientBytes > kProbeMemory) {
    why_ = "its frame has more blocks than libjpeg may decode here";
    return;
  }
  // The MCU grid rounds up too: width 100 with hMax 2 gives 7 MCUs across, each 16 pixels wide.
  mcusAcross_ = (frame.width + 8u * static_cast<uint32_t>(hMax_) - 1) / (8u * static_cast<uint32_t>(hMax_));
  mcusDown_ = (frame.height + 8u * static_cast<uint32_t>(vMax_) - 1) / (8u * static_cast<uint32_t>(vMax_));
  // One 64-bit word per block, where bit k is set once coefficient k has been seen non-zero.
  nonZero_.assign(static_cast<size_t>(blocks), 0);

  state_.bits = TCoefficientBits(static_cast<int>(frame.components.size()));
  // -1 marks each of the eight slots (DC 0–3, AC 4–7) as having no table yet.
  state_.table.fill(-1);
  // The header's tables and first scan header, as the walk reads those between scans.
  for (const TFrameComponent& c : frame.components) {
    componentIds_.push_back(c.id);
    // Remembers each component's quantisation table so that DecodeMcu can scale DC values by that
    // table's DC step.
    quantTable_.push_back(c.quantTable & 3);
  }
  for (const TSegmentSpan& segment : chain.segments) {
    if (segment.offset + segment.length > header.size() || segment.length < 4) {
      why_ = "its header is cut";
      return;
    }
    // The frame header was read into `chain`.
    if (segment.marker >= 0xC0 && segment.marker <= 0xCF && segment.marker != 0xC4) continue;
    const std::string problem =
        Apply(segment.marker, header.subspan(segment.offset + 4, segment.length - 4));
    if (!problem.empty()) {
      why_ = "its header: " + problem;
      return;
    }
  }
  // The header has to end in a scan header, so every walk begins inside the first scan's data.
  if (!state_.inScan) {
    why_ = "its header has no start of scan";
    return;
  }
  // Start and Restore both go back to copies of this state.
  header_ = state_;
}

// Returns the walker to the header state, with the first scan's data at byte `offset` of unit
// `unit`, and undoes whatever an earlier walk left behind.
void TProgressiveWalker::Start(size_t unit, size_t offset) {
  // Tables added by earlier walks are dropped; the header's own tables stay at the front.
  tables_.resize(header_.tables);
  // Clears only the words of blocks that appear in the log, not all of nonZero_.
  for (const uint64_t e : nonZeroLog_) nonZero_[static_cast<size_t>(e >> 6)] = 0;
  nonZeroLog_.clear();
  trailId_ = 0;
  agree_ = 0;
  state_ = header_;
  state_.unit = unit;
  state_.offset = offset;
  // No unit has this index, so the next read always fetches its unit from the feed again.
  unitLoaded_ = ~size_t{0};
  problem_.clear();
}

// Copies the non-zero log and the tables under a fresh id; the live log now equals the trail, so
// agree_ records its whole length as the shared prefix.
TProgressiveWalker::TTrail TProgressiveWalker::Trail() {
  TTrail trail{++trails_, nonZeroLog_, tables_};
  trailId_ = trail.id;
  agree_ = nonZeroLog_.size();
  return trail;
}

// Brings the non-zero bits and tables back to what they were at `state`, which must lie on the
// walk `trail` records. If the live log still shares a prefix with that same trail, only the
// entries past that prefix are undone; all other entries are replayed from the trail. Example:
// agree_ 10, live log 14, state.nonZeroChanges 8 gives keep 8, so six entries are cleared and none
// are replayed.
void TProgressiveWalker::Restore(const TProgressiveState& state, const TTrail& trail) {
  const size_t wanted = std::min(state.nonZeroChanges, trail.nonZeroLog.size());
  // The log of a different trail may differ from the live log at any entry, so none of the live
  // log can be kept.
  const size_t keep = trailId_ == trail.id ? std::min(agree_, wanted) : 0;
  while (nonZeroLog_.size() > keep) {
    const uint64_t e = nonZeroLog_.back();
    // SetNonZero logs a bit only when it first sets it, so clearing that single bit undoes the
    // entry exactly.
    nonZero_[static_cast<size_t>(e >> 6)] &= ~(uint64_t{1} << (e & 63));
    nonZeroLog_.pop_back();
  }
  for (size_t i = keep; i < wanted; ++i) {
    const uint64_t e = trail.nonZeroLog[i];
    nonZero_[static_cast<size_t>(e >> 6)] |= uint64_t{1} << (e & 63);
    nonZeroLog_.push_back(e);
  }
  trailId_ = trail.id;
  agree_ = wanted;
  // Tables are only ever appended during a walk, so a prefix of the trail's tables is exactly the
  // set the state knew.
  tables_.assign(trail.tables.begin(),
                 trail.tables.begin() +
                     static_cast<std::ptrdiff_t>(std::min(state.tables, trail.tables.size())));
  state_ = state;
  unitLoaded_ = ~size_t{0};  // the feed may hand out other bytes now
  problem_.clear();
}

// Marks coefficient k of `block` as non-zero. Only the first mark is logged and counted, as
// block<<6|k, so each log entry stands for one change that can be undone on its own.
void TProgressiveWalker::SetNonZero(uint64_t block, int k) {
  uint64_t& bits = nonZero_[static_cast<size_t>(block)];
  const uint64_t bit = uint64_t{1} << k;
  if (bits & bit) return;
  bits |= bit;
  nonZeroLog_.push_back(block << 6 | static_cast<uint64_t>(k));
  ++state_.nonZeroChanges;
}

// Hands out the next byte, moving on to the next unit whenever one is used up; an empty unit from
// the feed means the data end, and it sets `ended`.
bool TProgressiveWalker::NextByte(uint8_t& byte) {
  for (;;) {
    // The feed is called only when the unit changes, not for each byte.
    if (unitLoaded_ != state_.unit) {
      unit_ = feed_(state_.unit);
      unitLoaded_ = state_.unit;
    }
    if (unit_.empty()) {
      state_.ended = true;
      return false;
    }
    if (state_.offset < unit_.size()) {
      byte = unit_[state_.offset++];
      ++state_.stream;
      return true;
    }
    ++state_.unit;
    state_.offset = 0;
    // Also when the unit turns out empty: the walk's end is a boundary too.
    if (hook_) hook_(state_.unit, stepStart_);
  }
}

// Expects FF, then skips any fill FFs after it; the byte that follows them is the marker code.
bool TProgressiveWalker::ReadMarker(uint8_t& code) {
  uint8_t byte = 0;
  if (!NextByte(byte) || byte != 0xFF) return false;
  do {
    if (!NextByte(byte)) return false;
  } while (byte == 0xFF);
  code = byte;
  return true;
}

// Makes at least `bits` bits available; behind a marker or the data's end,
// zero bits stand in (taking them is an overrun).
void TProgressiveWalker::Refill(int bits) {
  // The fast path copies plain bytes straight from the loaded unit, up to 56 bits. It stops at FF,
  // which needs the stuffing check below, and at the unit's end.
  if (!state_.atMarker && !state_.ended && unitLoaded_ == state_.unit) {
    while (state_.realBits + state_.padBits <= 48 && state_.offset < unit_.size() &&
           unit_[state_.offset] != 0xFF) {
      state_.bitBuffer = state_.bitBuffer << 8 | unit_[state_.offset++];
      ++state_.stream;
      state_.realBits += 8;
    }
  }
  while (state_.realBits + state_.padBits < bits) {
    uint8_t byte = 0;
    // FF 00 is a stuffed FF data byte. FF followed by any other code is a marker, and after it
    // only padding is added.
    if (!state_.atMarker && !state_.ended) {
      if (NextByte(byte) && byte == 0xFF) {
        uint8_t next = 0;
        do {
          if (!NextByte(next)) break;
        } while (next == 0xFF);
        // When the data end right after an FF, that FF is not taken as data either.
        if (!state_.ended && next != 0x00) {
          state_.atMarker = true;
          state_.marker = next;
        }
      }
      if (!state_.atMarker && !state_.ended) {
        state_.bitBuffer = state_.bitBuffer << 8 | byte;
        state_.realBits += 8;
        continue;
      }
    }
    // Padding zero bits go below the real bits, so Take uses up real bits first.
    state_.bitBuffer <<= 8;
    state_.padBits += 8;
  }
}

// Returns the top `bits` bits of the buffer after Fill. Asking for more bits than are real sets
// `overrun` and fails, though `value` still receives the padded bits.
bool TProgressiveWalker::Take(int bits, uint32_t& value) {
  if (bits == 0) {
    value = 0;
    return true;
  }
  Fill(bits);
  const int total = state_.realBits + state_.padBits;
  value = static_cast<uint32_t>(state_.bitBuffer >> (total - bits)) & ((1u << bits) - 1);
  if (bits > state_.realBits) {
    state_.overrun = true;
    return false;
  }
  state_.realBits -= bits;
  // Masks off the bits just taken, so the buffer holds only what is left.
  state_.bitBuffer &= (uint64_t{1} << (total - bits)) - 1;
  return true;
}

// Decodes one Huffman symbol with the table in `slot`. A 16-bit peek first looks up short codes in
// `lookup`, whose entries pack length<<8|symbol and are zero for longer codes; longer codes are
// then matched against each length's canonical code range.
bool TProgressiveWalker::Decode(int slot, int& symbol) {
  const int index = state_.table[static_cast<size_t>(slot)];
  if (index < 0 || static_cast<size_t>(index) >= tables_.size()) {
    problem_ = "a scan uses a Huffman table that is not defined";
    return false;
  }
  const THuffmanDecoder& table = tables_[static_cast<size_t>(index)];
  Fill(16);
  const int total = state_.realBits + state_.padBits;
  const uint32_t peek = static_cast<uint32_t>(state_.bitBuffer >> (total - 16)) & 0xFFFF;
  int length = 0;
  if (const uint16_t entry = table.lookup[peek >> (16 - THuffmanDecoder::kLookupBits)]) {
    length = entry >> 8;
    symbol = entry & 0xFF;
  } else {
    for (int l = THuffmanDecoder::kLookupBits + 1; l <= 16; ++l) {
      const size_t at = static_cast<size_t>(l);
      const int32_t code = static_cast<int32_t>(peek >> (16 - l));
      if (table.maxCode[at] >= 0 && code >= table.minCode[at] && code <= table.maxCode[at]) {
        length = l;
        // Codes of one length are consecutive, so the code's place within its range picks the
        // value through valueOffset.
        symbol = table.values[static_cast<size_t>(table.valueOffset[at] + code)];
        break;
      }
    }
    if (length == 0) {
      problem_ = "a code word no table knows";
      return false;
    }
  }
  uint32_t ignored = 0;
  // Taking the code fails when the peek reached into padding.
  return Take(length, ignored);
}

// An interleaved scan covers the MCU grid; a single-component scan codes each block of its
// component as its own MCU.
uint64_t TProgressiveWalker::ScanMcus(const TProgressiveScan& scan) const {
  if (scan.count > 1) return uint64_t{mcusAcross_} * mcusDown_;
  const TComponent& c = components_[static_cast<size_t>(scan.components[0])];
  return uint64_t{c.blocksAcross} * c.blocksDown;
}

// Decodes one block's share of the current scan, only for its effect on the bit position and on
// the non-zero map. Values are checked but not kept, except the DC value of a first DC scan, which
// is returned in `dc`.
bool TProgressiveWalker::DecodeBlock(int scanComponent, uint64_t block, int* dc) {
  const TProgressiveScan& scan = state_.scan;
  const size_t i = static_cast<size_t>(scanComponent);
  uint32_t bits = 0;
  if (scan.ss == 0) {
    // A DC refining scan sends one bit per block and uses no table.
    if (scan.ah != 0) return Take(1, bits);
    int size = 0;
    if (!Decode(scan.dcTable[i], size)) return false;
    if (size > 11) {
      problem_ = "a DC difference of more than 11 bits";
      return false;
    }
    if (!Take(size, bits)) return false;
    int diff = static_cast<int>(bits);
    // Sign extension of a JPEG magnitude: size 3 with bits 010 gives 2 < 4, so diff is 2 - 7 = -5.
    if (size && diff < (1 << (size - 1))) diff -= (1 << size) - 1;
    state_.predictor[i] += diff;
    // An 8-bit picture's DC coefficients lie within +-1024 (quantised by 1).
    if (state_.predictor[i] > 2047 || state_.predictor[i] < -2048) {
      problem_ = "a DC value out of range";
      return false;
    }
    // Undoes the successive-approximation shift `al`.
    if (dc) *dc = state_.predictor[i] * (1 << scan.al);
    return true;
  }
  const int acSlot = 4 + scan.acTable[i];
  if (scan.ah == 0) {
    // Blocks inside an end-of-band run have no data in this band.
    if (state_.eobRun > 0) {
      --state_.eobRun;
      return true;
    }
    for (int k = scan.ss; k <= scan.se;) {
      int rs = 0;
      if (!Decode(acSlot, rs)) return false;
      const int run = rs >> 4, size = rs & 15;
      if (size == 0) {
        if (run == 15) {
          // ZRL skips 16 zero coefficients; landing exactly one past se is allowed.
          k += 16;
          if (k > scan.se + 1) {
            problem_ = "a zero run past the band's end";
            return false;
          }
          continue;
        }
        // EOBn covers 2^run blocks plus `run` extra bits, this block included: run 2 with extra
        // bits 3 gives 7, so six more blocks follow with no data.
        state_.eobRun = 1u << run;
        if (run) {
          if (!Take(run, bits)) return false;
          state_.eobRun += bits;
        }
        --state_.eobRun;
        return true;
      }
      k += run;
      if (k > scan.se || size > 10) {
        problem_ = "a coefficient past the band's end";
        return false;
      }
      // The amplitude bits are read only to move past them.
      if (!Take(size, bits)) return false;
      SetNonZero(block, k);
      ++k;
    }
    return true;
  }
  // Refining: a bit for every coefficient that is non-zero already, new
  // coefficients of one bit in the runs of zero ones.
  int k = scan.ss;
  // A block that starts inside an end-of-band run goes straight to the correction bits below.
  if (state_.eobRun == 0) {
    for (; k <= scan.se; ++k) {
      int rs = 0;
      if (!Decode(acSlot, rs)) return false;
      int run = rs >> 4;
      const int size = rs & 15;
      if (size != 0) {
        // A new coefficient in a refining scan is ±1, and the one bit read next is its sign.
        if (size != 1) {
          problem_ = "a refining coefficient of more than one bit";
          return false;
        }
        if (!Take(1, bits)) return false;
      } else if (run != 15) {
        state_.eobRun = 1u << run;
        if (run) {
          if (!Take(run, bits)) return false;
          state_.eobRun += bits;
        }
        break;
      }
      // Moves forward, taking a correction bit for each coefficient that is already non-zero and
      // counting `run` down on the zero ones; it stops on the zero coefficient where a new one
      // goes. Example: run 1 over history 0, 1, 0 takes one correction bit and stops at the third
      // place.
      do {
        if (NonZero(block, k)) {
          if (!Take(1, bits)) return false;
        } else if (--run < 0) {
          break;
        }
        ++k;
      } while (k <= scan.se);
      if (size != 0) {
        if (k > scan.se) {
          problem_ = "a new coefficient past the band's end";
          return false;
        }
        // The for loop's ++k then steps past it, so it gets no correction bit in this scan.
        SetNonZero(block, k);
      }
    }
  }
  // Inside an end-of-band run, every non-zero coefficient in the rest of the band still gets a
  // correction bit.
  if (state_.eobRun > 0) {
    for (; k <= scan.se; ++k)
      if (NonZero(block, k) && !Take(1, bits)) return false;
    --state_.eobRun;
  }
  return true;
}

bool TProgressiveWalker::DecodeMcu() {
  const TProgressiveScan& scan = state_.scan;
  // Non-interleaved: a single block, found from the component's first block plus the MCU number.
  if (scan.count == 1 && !BrightnessScan(scan)) {
    const TComponent& c = components_[static_cast<size_t>(scan.components[0])];
    return DecodeBlock(0, c.firstBlock + state_.mcu);
  }
  // Interleaved scans are DC scans: which block is which does not matter,
  // but the first one keeps the brightness.
  const bool keep = BrightnessScan(scan);
  TMcuBrightness brightness;
  for (int i = 0; i < scan.count; ++i) {
    const int component = scan.components[static_cast<size_t>(i)];
    const TComponent& c = components_[static_cast<size_t>(component)];
    // The DC step of the component's quantisation table; dc times step over 8, clamped to int16,
    // makes the stored value, so dc 20 with step 16 gives 40.
    const int step = dcStep_[static_cast<size_t>(quantTable_[static_cast<size_t>(component)])];
    for (int v = 0; v < c.v; ++v) {
      for (int h = 0; h < c.h; ++h) {
        int dc = 0;
        if (!DecodeBlock(i, 0, &dc)) return false;
        const int16_t value = static_cast<int16_t>(
            std::clamp<int64_t>(int64_t{dc} * step / 8, -32768, 32767));
        // Keeps up to four blocks from component 0's top and bottom block rows, and the first
        // block of components 1 and 2.
        if (component == 0 && h < 4) {
          if (v == 0) brightness.top[static_cast<size_t>(h)] = value;
          if (v == c.v - 1) brightness.bottom[static_cast<size_t>(h)] = value;
        } else if ((component == 1 || component == 2) && v == 0 && h == 0) {
          brightness.colour[static_cast<size_t>(component - 1)] = value;
        }
      }
    }
  }
  // Restore does not roll brightness_ back; the state's dcMcus records how far this walk has
  // filled it.
  if (keep) {
    if (state_.mcu >= brightness_.size()) brightness_.resize(static_cast<size_t>(state_.mcu) + 1);
    brightness_[static_cast<size_t>(state_.mcu)] = brightness;
    state_.dcMcus = state_.mcu + 1;
  }
  return true;
}

// Behind the scan's last block (`endOfScan`) or before a restart marker:
// the bits left are the last byte's padding, and a marker follows.
bool TProgressiveWalker::EndOfData(bool endOfScan) {
  // An end-of-band run still pending would cover blocks past the data's end.
  if (state_.eobRun != 0) {
    problem_ = "an end-of-band run past the data's end";
    return false;
  }
  // Up to seven padding bits may remain; a whole unread byte is data that no block used.
  if (state_.realBits >= 8) {
    problem_ = endOfScan ? "bytes left over behind a scan's last block"
                         : "bytes left over before a restart marker";
    return false;
  }
  uint8_t code = 0;
  // Refill may already have met the marker while reading ahead.
  if (state_.atMarker) {
    code = state_.marker;
  } else if (!ReadMarker(code)) {
    problem_ = endOfScan ? "no marker where a scan's data end" : "no restart marker where one is due";
    return false;
  }
  state_.atMarker = false;
  state_.overrun = false;
  // Padding and read-ahead are dropped, so the next data start fresh after the marker.
  state_.realBits = state_.padBits = 0;
  state_.bitBuffer = 0;
  if (endOfScan) {
    state_.inScan = false;
    // Segment handles this marker on the next Step.
    state_.pending = code;
    return true;
  }
  // Restart markers must run RST0 to RST7 in turn, then wrap back to RST0.
  if (code != 0xD0 + state_.nextRestart) {
    problem_ = "a restart marker out of sequence";
    return false;
  }
  state_.nextRestart = (state_.nextRestart + 1) & 7;
  // After a restart, DC prediction and end-of-band runs start over, as at a scan's start.
  state_.predictor.fill(0);
  state_.eobRun = 0;
  return true;
}

// The marker segment due between scans, up to the next marker.
bool TProgressiveWalker::Segment() {
  // EOI ends the walk only once every coefficient has its last bits. Any other segment is read by
  // its length and applied, and unless it is a scan header, the next marker becomes pending.
  const uint8_t code = state_.pending;
  state_.pending = 0;
  if (code == 0xD9) {
    if (!state_.bits.Complete()) {
      problem_ = "the end marker comes before every coefficient has its last bits";
      return false;
    }
    state_.status = TWalkStatus::Finished;
    return true;
  }
  uint8_t high = 0, low = 0;
  if (!NextByte(high) || !NextByte(low)) {
    problem_ = "the data end inside a segment between scans";
    return false;
  }
  // The length counts its own two bytes.
  const size_t length = static_cast<size_t>(high) << 8 | low;
  if (length < 2) {
    problem_ = "a segment between scans with a bad length";
    return false;
  }
  std::vector<uint8_t> payload(length - 2);
  for (uint8_t& byte : payload)
    if (!NextByte(byte)) {
      problem_ = "the data end inside a segment between scans";
      return false;
    }
  if (const std::string problem = Apply(code, payload); !problem.empty()) {
    problem_ = problem;
    return false;
  }
  // A scan header is followed directly by entropy-coded data, with no marker first.
  if (code == 0xDA) return true;
  if (!ReadMarker(state_.pending)) {
    problem_ = "no marker behind a segment between scans";
    return false;
  }
  return true;
}

// Applies one marker segment's payload to the walk's state; it returns an empty string, or a
// reason when the segment is bad.
std::string TProgressiveWalker::Apply(uint8_t marker, std::span<const uint8_t> p) {
  switch (marker) {
    case 0xC4:
      for (size_t i = 0; i < p.size();) {
        if (i + 17 > p.size()) return "a Huffman table segment that is cut";
        const int tableClass = p[i] >> 4, id = p[i] & 15;
        if (tableClass > 1 || id > 3) return "a Huffman table of a bad class or number";
        size_t symbols = 0;
        for (size_t k = 1; k <= 16; ++k) symbols += p[i + k];
        if (symbols > 256 || i + 17 + symbols > p.size()) return "a Huffman table that is cut";
        THuffmanDecoder table;
        if (!BuildHuffmanDecoder(p.subspan(i + 1, 16), p.subspan(i + 17, symbols), table))
          return "a Huffman table with more codes than fit";
        // Tables are appended and never replaced in place, so a state gets its tables back through
        // the count in state_.tables; the slot points at the newest table.
        tables_.push_back(table);
        state_.table[static_cast<size_t>(tableClass * 4 + id)] = static_cast<int>(tables_.size() - 1);
        state_.tables = tables_.size();
        i += 17 + symbols;
      }
      return {};
    case 0xDD:
      if (p.size() != 2) return "a restart interval segment of a bad length";
      // An interval of zero turns restarts off, since Step checks it before counting.
      state_.restartInterval = static_cast<uint32_t>(p[0]) << 8 | p[1];
      return {};
    case 0xDA:
      return ReadScanHeader(p);
    case 0xDB:
      for (size_t i = 0; i < p.size();) {
        const int precision = p[i] >> 4, id = p[i] & 15;
        if (precision > 1 || id > 3 || i + 1 + 64 * size_t(precision + 1) > p.size())
          return "a quantisation table segment that is cut";
        // Only each table's first entry, the DC step, is kept, raised to at least 1.
        dcStep_[static_cast<size_t>(id)] =
            std::max(1, precision ? (p[i + 1] << 8 | p[i + 2]) : int{p[i + 1]});
        i += 1 + 64 * static_cast<size_t>(precision + 1);
      }
      return {};
    case 0xFE:
      return {};
    default:
      // APPn segments are allowed and skipped, like COM above.
      if (marker >= 0xE0 && marker <= 0xEF) return {};
      return "a marker that does not belong between scans";
  }
}

// Checks a start-of-scan payload against the frame and the progression so far; if it passes, it
// becomes the current scan with fresh decoding state.
std::string TProgressiveWalker::ReadScanHeader(std::span<const uint8_t> p) {
  if (p.empty()) return "an empty scan header";
  const int count = p[0];
  // The payload is the count byte, two bytes per component, then Ss, Se and Ah/Al.
  if (count < 1 || count > 4 || p.size() != 4 + 2 * static_cast<size_t>(count))
    return "a scan header of a bad length";
  TProgressiveScan scan;
  scan.count = count;
  int blocks = 0;
  for (int i = 0; i < count; ++i) {
    const size_t at = 1 + 2 * static_cast<size_t>(i);
    const auto id = std::find(componentIds_.begin(), componentIds_.end(), p[at]);
    if (id == componentIds_.end()) return "a scan names a component the frame lacks";
    const int index = static_cast<int>(id - componentIds_.begin());
    for (int j = 0; j < i; ++j)
      if (scan.components[static_cast<size_t>(j)] == index) return "a scan names a component twice";
    scan.components[static_cast<size_t>(i)] = index;
    scan.dcTable[static_cast<size_t>(i)] = p[at + 1] >> 4;
    scan.acTable[static_cast<size_t>(i)] = p[at + 1] & 15;
    if (scan.dcTable[static_cast<size_t>(i)] > 3 || scan.acTable[static_cast<size_t>(i)] > 3)
      return "a scan names a bad Huffman table";
    const TComponent& c = components_[static_cast<size_t>(index)];
    // Sums the MCU's blocks for the 10-block limit, which applies only to interleaved scans.
    blocks += c.h * c.v;
  }
  const size_t tail = 1 + 2 * static_cast<size_t>(count);
  scan.ss = p[tail];
  scan.se = p[tail + 1];
  scan.ah = p[tail + 2] >> 4;
  scan.al = p[tail + 2] & 15;
  if (count > 1 && blocks > kMaxBlocksInMcu) return "more than 10 blocks in an MCU";
  // state_.bits checks the band and bit positions against what earlier scans sent, and may reject
  // the scan.
  const std::string problem = state_.bits.Apply(
      std::span<const int>(scan.components.data(), static_cast<size_t>(count)), scan.ss, scan.se,
      scan.ah, scan.al);
  if (!problem.empty()) return problem;
  for (int i = 0; i < count; ++i) {
    const int slot = scan.ss == 0 ? scan.dcTable[static_cast<size_t>(i)]
                                  : 4 + scan.acTable[static_cast<size_t>(i)];
    // DC refining scans decode no symbols, so their tables need not exist.
    const bool needed = scan.ss != 0 || scan.ah == 0;
    if (needed && state_.table[static_cast<size_t>(slot)] < 0)
      return "a scan uses a Huffman table that is not defined";
  }
  state_.scan = scan;
  state_.inScan = true;
  ++state_.scans;
  state_.mcu = 0;
  state_.eobRun = 0;
  state_.predictor.fill(0);
  state_.nextRestart = 0;
  state_.bitBuffer = 0;
  state_.realBits = state_.padBits = 0;
  state_.atMarker = false;
  state_.overrun = false;
  return {};
}

// Does one unit of work. Between scans it handles the pending segment; after the scan's last MCU,
// the marker that ends it; otherwise one MCU, with a restart marker before it when one is due.
bool TProgressiveWalker::Step() {
  if (!state_.inScan) return Segment();
  if (state_.mcu == ScanMcus(state_.scan)) return EndOfData(true);
  // With an interval of 4, RST0 is expected before MCU 4, RST1 before MCU 8, and so on.
  if (state_.restartInterval && state_.mcu > 0 && state_.mcu % state_.restartInterval == 0 &&
      !EndOfData(false))
    return false;
  if (!DecodeMcu() || state_.overrun) {
    // A failure that gave no reason of its own is put down to the data ending inside the block.
    if (problem_.empty()) problem_ = "the data end inside a block";
    return false;
  }
  ++state_.mcu;
  return true;
}

// Keeps the first reason given. A walk whose feed ran dry becomes OutOfData rather than Broken,
// which separates bytes that ran out from bytes that do not decode.
bool TProgressiveWalker::Fail(const char* problem) {
  if (problem_.empty()) problem_ = problem;
  state_.status = state_.ended ? TWalkStatus::OutOfData : TWalkStatus::Broken;
  return false;
}

// Runs Steps until the status leaves Running. `stepStart_` is saved before each Step, so the hook
// NextByte calls at a unit boundary sees the state at that step's start.
TWalkStatus TProgressiveWalker::Run() {
  if (!Supported()) return TWalkStatus::Broken;
  while (state_.status == TWalkStatus::Running) {
    stepStart_ = state_;
    if (!Step()) Fail("the data do not hold together");
  }
  return state_.status;
}

// For a state inside a scan's data, gives the index of the next MCU and the pixel size of the area
// it covers. It fails between scans, after the last MCU, or when the sampling factors do not
// divide evenly.
bool TProgressiveWalker::JoinCell(const TProgressiveState& state, TJoinCell& cell) const {
  if (!state.inScan || state.mcu >= ScanMcus(state.scan)) return false;
  cell.index = state.mcu;
  if (state.scan.count > 1) {
    cell.cellWidth = 8u * static_cast<unsigned>(hMax_);
    cell.cellHeight = 8u * static_cast<unsigned>(vMax_);
    return true;
  }
  const TComponent& c = components_[static_cast<size_t>(state.scan.components[0])];
  if (hMax_ % c.h != 0 || vMax_ % c.v != 0) return false;
  // A single-component block spans hMax/h by vMax/v MCU columns of 8 pixels: with hMax 2, chroma
  // with h 1 covers 16 pixels across and luma with h 2 covers 8.
  cell.cellWidth = 8u * static_cast<unsigned>(hMax_ / c.h);
  cell.cellHeight = 8u * static_cast<unsigned>(vMax_ / c.v);
  return true;
}

}  // namespace bw
