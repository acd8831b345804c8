/*
 * Checks a baseline or extended Huffman JPEG scan. MakeScanSetup reads the header's Huffman
 * tables, quantisation tables and scan header into a TScanSetup. TScanWalker then decodes every
 * MCU's code words over bytes handed out unit by unit, checking restart markers and the end
 * marker. NextByte moves between units and calls the boundary hook with the state saved by Run at
 * the MCU's start, so the MCU can be redone over other bytes. Refill turns bytes into bits,
 * stopping at markers, DecodeMcu spends them, and a failure ends the walk as OutOfData when the
 * bytes ran out, else Broken.
 */
#include "engine/deep/scan_walker.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace bw {

namespace {

// The JPEG limit on blocks in one interleaved MCU; setups over it are refused.
constexpr int kMaxBlocksInMcu = 10;

// Eight bytes are loaded with memcpy in host order; on little-endian hosts the swap puts the first
// byte in memory into the top bits.
uint64_t FromBigEndian(uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
  return word;
}

TScanSetup Unsupported(std::string why) {
  TScanSetup setup;
  setup.why = std::move(why);
  return setup;
}

}  // namespace

// Builds canonical Huffman decoding tables from the 16 per-length counts and the symbols. Each
// length's first code is the previous length's next code shifted left once. minCode and maxCode
// bound each length's codes, and valueOffset maps a code to its index in values. Codes up to
// kLookupBits long are also spread over every lookup entry that starts with them, as length << 8 |
// symbol. Such an entry is never 0 because length is at least 1, so 0 marks a longer code.
bool BuildHuffmanDecoder(std::span<const uint8_t> counts, std::span<const uint8_t> symbols,
                         THuffmanDecoder& table) {
  table = THuffmanDecoder{};
  // maxCode -1 marks lengths with no codes, which the slow search in DecodeMcu skips.
  table.maxCode.fill(-1);
  int32_t code = 0;
  size_t k = 0;
  for (int length = 1; length <= 16; ++length) {
    const int count = counts[static_cast<size_t>(length - 1)];
    table.minCode[static_cast<size_t>(length)] = code;
    table.valueOffset[static_cast<size_t>(length)] = static_cast<int32_t>(k) - code;
    for (int i = 0; i < count; ++i, ++k, ++code) {
      // Three codes of length 1 reach code 2, which needs two bits, so the counts overfill the
      // code space.
      if (code >= (1 << length)) return false;  // more codes than the length allows
      table.values[k] = symbols[k];
      if (length <= THuffmanDecoder::kLookupBits) {
        const int spread = THuffmanDecoder::kLookupBits - length;
        for (int fill = 0; fill < (1 << spread); ++fill)
          table.lookup[static_cast<size_t>((code << spread) | fill)] =
              static_cast<uint16_t>(length << 8 | symbols[k]);
      }
    }
    if (count) table.maxCode[static_cast<size_t>(length)] = code - 1;
    // The next length's first code is this length's next unused code doubled, e.g. 0 and 1 used at
    // length 1 give 4 at length 2.
    code <<= 1;
  }
  table.defined = true;
  return true;
}

// Refuses anything but a well-formed 8-bit baseline or extended Huffman frame, then walks the
// header's segments. DHT segments fill setup.dc or setup.ac by class and id, and DQT segments
// record each table's first, DC, step. SOS segments add their component ids and table ids. The
// gathered ids must number as many as the frame's components; per component the setup then keeps
// sampling, tables and DC step, and derives the MCU grid.
TScanSetup MakeScanSetup(std::span<const uint8_t> header, const TSegmentChain& chain) {
  if (chain.status != TChainStatus::WellFormed) return Unsupported("the header is not well-formed");
  const TFrameInfo& frame = chain.frame;
  if (frame.Progressive()) return Unsupported("progressive pictures are checked but not rebuilt");
  if (frame.sofMarker != 0xC0 && frame.sofMarker != 0xC1)
    return Unsupported("only baseline and extended Huffman pictures are rebuilt");
  if (frame.precision != 8) return Unsupported("only 8-bit pictures are rebuilt");

  TScanSetup setup;
  std::array<int, 4> dcStep{};
  std::vector<int> scanIds;
  std::vector<std::pair<int, int>> scanTables;
  for (const TSegmentSpan& segment : chain.segments) {
    if (segment.offset + segment.length > header.size()) return Unsupported("the header is cut");
    const std::span<const uint8_t> p = header.subspan(segment.offset + 4, segment.length - 4);
    if (segment.marker == 0xC4) {
      for (size_t i = 0; i < p.size();) {
        const int tableClass = p[i] >> 4, id = p[i] & 15;
        size_t symbols = 0;
        // Each table is a class/id byte, 16 counts and then their symbols, so the next table
        // starts 17 + symbols bytes further on.
        for (size_t k = 1; k <= 16; ++k) symbols += p[i + k];
        THuffmanDecoder& table =
            tableClass == 0 ? setup.dc[static_cast<size_t>(id)] : setup.ac[static_cast<size_t>(id)];
        if (!BuildHuffmanDecoder(p.subspan(i + 1, 16), p.subspan(i + 17, symbols), table))
          return Unsupported("a Huffman table has more codes than fit");
        i += 17 + symbols;
      }
    } else if (segment.marker == 0xDB) {
      for (size_t i = 0; i < p.size();) {
        const int precision = p[i] >> 4, id = p[i] & 15;
        // Only each table's first value, the DC step, is kept. A precision nibble of 1 means
        // 16-bit values, so that table spans 128 bytes instead of 64.
        dcStep[static_cast<size_t>(id)] = precision ? (p[i + 1] << 8 | p[i + 2]) : p[i + 1];
        i += 1 + 64 * (precision + 1);
      }
    } else if (segment.marker == 0xDA) {
      // SOS payload: a component count, then two bytes per component: its id, and its DC table id
      // in the high nibble and AC table id in the low one.
      for (size_t c = 0; c < p[0]; ++c) {
        scanIds.push_back(p[1 + 2 * c]);
        scanTables.emplace_back(p[2 + 2 * c] >> 4, p[2 + 2 * c] & 15);
      }
    }
  }
  if (scanIds.size() != frame.components.size())
    return Unsupported("pictures whose components come in separate scans are not rebuilt");

  int hMax = 1, vMax = 1;
  for (const TFrameComponent& c : frame.components) {
    hMax = std::max<int>(hMax, c.h);
    vMax = std::max<int>(vMax, c.v);
  }
  int blocks = 0;
  for (size_t i = 0; i < scanIds.size(); ++i) {
    const auto c = std::find_if(frame.components.begin(), frame.components.end(),
                                [&](const TFrameComponent& k) { return k.id == scanIds[i]; });
    TScanComponent component;
    // A lone component is not interleaved: one block is one MCU.
    component.h = scanIds.size() == 1 ? 1 : c->h;
    component.v = scanIds.size() == 1 ? 1 : c->v;
    component.dcTable = scanTables[i].first;
    component.acTable = scanTables[i].second;
    if (!setup.dc[static_cast<size_t>(component.dcTable)].defined ||
        !setup.ac[static_cast<size_t>(component.acTable)].defined)
      return Unsupported("the scan uses a Huffman table the header lacks");
    // A step of 0, for a table id no DQT filled, becomes 1.
    setup.dcStep[i] = std::max(1, dcStep[c->quantTable]);
    blocks += component.h * component.v;
    setup.components.push_back(component);
  }
  if (blocks > kMaxBlocksInMcu) return Unsupported("more than 10 blocks in an MCU");
  setup.blocksPerMcu = blocks;
  // A lone component's MCU is one block, so the grid counts blocks.
  if (scanIds.size() == 1) hMax = vMax = 1;
  // Rounded up: width 100 with hMax 2 gives (100 + 15) / 16 = 7 MCUs across.
  setup.mcusPerRow =
      (frame.width + 8u * static_cast<uint32_t>(hMax) - 1) / (8u * static_cast<uint32_t>(hMax));
  setup.mcuRows =
      (frame.height + 8u * static_cast<uint32_t>(vMax) - 1) / (8u * static_cast<uint32_t>(vMax));
  setup.restartInterval = chain.restartInterval;
  setup.supported = true;
  return setup;
}

TScanWalker::TScanWalker(const TScanSetup& setup, TUnitFeed feed)
    : setup_(setup), feed_(std::move(feed)) {}

void TScanWalker::Start(size_t unit, size_t offset) {
  state_ = TWalkState{};
  state_.unit = unit;
  state_.offset = offset;
  unitLoaded_ = ~size_t{0};
  problem_.clear();
}

void TScanWalker::StartBehindRestart(size_t unit, size_t offset, int restart) {
  Start(unit, offset);
  // Behind restart marker n the next one due is n + 1 modulo 8, so 7 is followed by 0.
  state_.nextRestart = (restart + 1) & 7;
}

// Loads a unit through the feed only when the walk has moved to another one, and an empty unit
// means the data ended. Passing a unit's end moves to offset 0 of the next unit and tells the
// hook, with the MCU-start state, before that unit is loaded.
bool TScanWalker::NextByte(uint8_t& byte) {
  for (;;) {
    if (unitLoaded_ != state_.unit) {
      unit_ = feed_(state_.unit);
      unitLoaded_ = state_.unit;
    }
    if (unit_.empty()) return false;
    if (state_.offset < unit_.size()) {
      byte = unit_[state_.offset++];
      ++state_.stream;
      return true;
    }
    ++state_.unit;
    state_.offset = 0;
    // Also when the unit turns out empty: the walk's end is a boundary too.
    if (hook_) hook_(state_.unit, mcuStart_);
  }
}

// Expects FF, skips any FF fill bytes, and returns the byte behind them as the marker code; it
// returns false at the data's end or on any other first byte.
bool TScanWalker::ReadMarker(uint8_t& code) {
  uint8_t byte = 0;
  if (!NextByte(byte)) return false;
  if (byte != 0xFF) return false;
  do {
    if (!NextByte(byte)) return false;
  } while (byte == 0xFF);
  code = byte;
  return true;
}

// Makes at least `bits` bits available; behind a marker or the data's end,
// zero bits stand in (taking them is an overrun).
void TScanWalker::Refill(int bits) {
  // Most bytes lie inside the loaded unit and are not FF: top up with them,
  // up to 56 bits, eight bytes looked at a time where the unit has them.
  if (!state_.atMarker && !state_.ended && unitLoaded_ == state_.unit) {
    const uint8_t* const bytes = unit_.data();
    const size_t size = unit_.size();
    int held = state_.realBits + state_.padBits;
    size_t offset = state_.offset;
    while (held <= 48 && offset < size) {
      // take is the number of whole bytes that lift held above 48: with 10 bits held, (48 - 10) /
      // 8 + 1 = 5 bytes bring it to 50, so the 64-bit buffer never overflows.
      int take = (48 - held) / 8 + 1;
      if (size - offset >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes + offset, 8);
        word = FromBigEndian(word);
        // Stop in front of the first FF byte (the first in memory is the
        // highest here): the FF bytes are the zero bytes of the inverse,
        // marked exactly (no carry crosses a byte).
        const uint64_t inverted = ~word;
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        const uint64_t ffBytes = ~(((inverted & kLow7) + kLow7) | inverted | kLow7);
        // countl_zero / 8 counts the bytes ahead of the first FF, e.g. an FF in the third byte
        // gives 2.
        if (ffBytes) take = std::min(take, std::countl_zero(ffBytes) / 8);
        // An FF first byte stops the fast path; the byte-wise loop below then tells a stuffed zero
        // from a marker.
        if (take == 0) break;
        const int shift = 8 * take;
        state_.bitBuffer = state_.bitBuffer << shift | word >> (64 - shift);
        offset += static_cast<size_t>(take);
        held += shift;
        state_.realBits += shift;
        state_.stream += static_cast<uint64_t>(take);
        continue;
      }
      // Fewer than eight bytes remain in the unit: they are taken one at a time, stopping at FF.
      if (bytes[offset] == 0xFF) break;
      state_.bitBuffer = state_.bitBuffer << 8 | bytes[offset++];
      ++state_.stream;
      held += 8;
      state_.realBits += 8;
    }
    state_.offset = offset;
  }
  // FF 00 yields a data byte FF. FF followed by any other byte is a marker: it is recorded and no
  // byte after it becomes bits. Past a marker or the data's end, zero bytes count as padding, so a
  // 16-bit look still works.
  while (state_.realBits + state_.padBits < bits) {
    uint8_t byte = 0;
    if (!state_.atMarker && !state_.ended) {
      if (!NextByte(byte)) {
        state_.ended = true;
      } else if (byte == 0xFF) {
        uint8_t next = 0;
        do {
          if (!NextByte(next)) {
            state_.ended = true;
            break;
          }
        } while (next == 0xFF);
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
    // Padding bits let look-ups proceed; spending any of them counts as an overrun.
    state_.bitBuffer <<= 8;
    state_.padBits += 8;
  }
}

// The bit buffer is held in locals while an MCU is decoded (the state is
// written back around every refill and at the end), its next bit at the top:
// a look at the next code word is then one shift by a constant, and the
// decoder's work is done on registers, not on memory.
bool TScanWalker::DecodeMcu() {
  uint64_t top = 0;  // the bits held, the next one highest; zeros below them
  int real = 0, pad = 0;
  auto load = [&] {
    real = state_.realBits;
    pad = state_.padBits;
    const int held = real + pad;
    // Aligns the held bits to the top of the word, e.g. 12 held bits are shifted left by 52.
    top = held == 0 ? 0 : state_.bitBuffer << (64 - held);
  };
  auto save = [&] {
    const int held = real + pad;
    state_.bitBuffer = held == 0 ? 0 : top >> (64 - held);
    state_.realBits = real;
    state_.padBits = pad;
  };
  auto fill = [&](int bits) {
    if (real + pad >= bits) return;
    save();
    Refill(bits);
    load();
  };
  auto bitsAt = [&](int count) { return static_cast<uint32_t>(top >> (64 - count)); };
  auto drop = [&](int bits) {
    top <<= bits;
    // drop is only called for bits known to be real, so pad stays unchanged.
    real -= bits;
  };
  // Takes `bits` bits (none of them padding: overrun otherwise, taking none).
  auto take = [&](int bits, uint32_t& value) {
    if (bits == 0) {
      value = 0;
      return true;
    }
    fill(bits);
    value = bitsAt(bits);
    // A value reaching into padding means the data ended or a marker came inside it, so nothing is
    // taken and the walk is marked overrun.
    if (bits > real) {
      state_.overrun = true;
      return false;
    }
    drop(bits);
    return true;
  };
  // The next code word of `table`, its bits not taken yet: its length and
  // symbol, or false for a code no table knows. Leaves 16 bits or more held.
  auto peek = [&](const THuffmanDecoder& table, int& length, int& symbol) {
    fill(16);
    // A code no longer than kLookupBits is found with one look; a zero entry sends it to the
    // per-length search over minCode and maxCode.
    if (const uint16_t entry = table.lookup[bitsAt(THuffmanDecoder::kLookupBits)]) {
      length = entry >> 8;
      symbol = entry & 0xFF;
      return true;
    }
    const uint32_t bits16 = bitsAt(16);
    for (int l = THuffmanDecoder::kLookupBits + 1; l <= 16; ++l) {
      const size_t at = static_cast<size_t>(l);
      const int32_t code = static_cast<int32_t>(bits16 >> (16 - l));
      if (table.maxCode[at] >= 0 && code >= table.minCode[at] && code <= table.maxCode[at]) {
        length = l;
        symbol = table.values[static_cast<size_t>(table.valueOffset[at] + code)];
        return true;
      }
    }
    problem_ = "a code word no table knows";
    return false;
  };

  load();
  auto walk = [&] {
    TMcuBrightness* brightness = nullptr;
    if (keepBrightness_) {
      // Brightness is kept by MCU number and the list grows as MCUs are reached, so a walk
      // restored and redone overwrites its own entries.
      if (state_.mcu >= brightness_.size()) brightness_.resize(static_cast<size_t>(state_.mcu) + 1);
      brightness = &brightness_[static_cast<size_t>(state_.mcu)];
    }
    for (size_t c = 0; c < setup_.components.size(); ++c) {
      const TScanComponent& component = setup_.components[c];
      const THuffmanDecoder& dc = setup_.dc[static_cast<size_t>(component.dcTable)];
      const THuffmanDecoder& ac = setup_.ac[static_cast<size_t>(component.acTable)];
      for (int v = 0; v < component.v; ++v) {
        for (int h = 0; h < component.h; ++h) {
          int length = 0, size = 0;
          if (!peek(dc, length, size)) return false;
          // A code word made partly of padding means the data ended or a marker fell inside it.
          if (length > real) {
            state_.overrun = true;
            return false;
          }
          drop(length);
          if (size > 11) {
            problem_ = "a DC difference of more than 11 bits";
            return false;
          }
          uint32_t bits = 0;
          if (!take(size, bits)) return false;
          int diff = static_cast<int>(bits);
          // Extends the sign of the magnitude bits: a value below 2^(size-1) is negative, so size
          // 3 with bits 010 gives 2 - 7 = -5.
          if (size && diff < (1 << (size - 1))) diff -= (1 << size) - 1;
          // predictor holds the running DC sum per scan component; Restart resets it to 0.
          state_.predictor[c] += diff;
          if (brightness) {
            // The DC value is multiplied by the step, divided by 8 and clamped to 16 bits. Only
            // component 0's top and bottom block rows (up to four blocks across) and the first
            // block of components 1 and 2 are kept.
            const int value =
                std::clamp(state_.predictor[c] * setup_.dcStep[c] / 8, -32768, 32767);
            if (c == 0 && h < 4) {
              if (v == 0) brightness->top[static_cast<size_t>(h)] = static_cast<int16_t>(value);
              if (v == component.v - 1)
                brightness->bottom[static_cast<size_t>(h)] = static_cast<int16_t>(value);
            } else if ((c == 1 || c == 2) && v == 0 && h == 0) {
              brightness->colour[c - 1] = static_cast<int16_t>(value);
            }
          }
          for (int k = 1; k < 64;) {
            int rs = 0;
            if (!peek(ac, length, rs)) return false;
            if (length > real) {
              state_.overrun = true;
              return false;
            }
            drop(length);
            // The high nibble is the zero run and the low nibble the value's bit count; 0/0 ends
            // the block and 15/0 skips 16 zeros.
            const int run = rs >> 4, bitsNeeded = rs & 15;
            if (bitsNeeded == 0) {
              if (run != 15) break;  // end of block
              k += 16;
              // k equal to 64 leaves the loop as a full block without an end-of-block code.
              if (k > 64) {
                problem_ = "a zero run past the block's end";
                return false;
              }
              continue;
            }
            k += run;
            if (k > 63 || bitsNeeded > 10) {
              problem_ = "a coefficient past the block's end";
              return false;
            }
            // The coefficient's value is not needed: only its bits are taken.
            if (bitsNeeded <= real) {
              drop(bitsNeeded);
            } else if (!take(bitsNeeded, bits)) {
              return false;
            }
            ++k;
          }
        }
      }
    }
    return true;
  };
  // The state is written back whether or not the MCU was whole, so Run and Problem see where it
  // stopped.
  const bool whole = walk();
  save();
  return whole;
}

// Only the fill bits of the last byte may remain before a restart marker; 8 or more real bits mean
// a whole data byte went unspent. The marker may already have been met by Refill or is read next.
// The bit buffer is emptied, padding included, before the number check, and the DC predictors then
// restart from 0.
bool TScanWalker::Restart() {
  if (state_.realBits >= 8) {
    problem_ = "bytes left over before a restart marker";
    return false;
  }
  uint8_t code = 0;
  if (state_.atMarker) {
    code = state_.marker;
  } else if (!ReadMarker(code)) {
    problem_ = "no restart marker where one is due";
    return false;
  }
  state_.atMarker = false;
  state_.realBits = state_.padBits = 0;
  state_.bitBuffer = 0;
  if (code != 0xD0 + state_.nextRestart) {
    problem_ = "a restart marker out of sequence";
    return false;
  }
  state_.nextRestart = (state_.nextRestart + 1) & 7;
  state_.predictor.fill(0);
  return true;
}

// Applies the same leftover rule as Restart; the marker behind the last MCU must then be the
// end-of-image marker.
bool TScanWalker::Finish() {
  if (state_.realBits >= 8) {
    problem_ = "bytes left over behind the last MCU";
    return false;
  }
  uint8_t code = 0;
  if (state_.atMarker) {
    code = state_.marker;
  } else if (!ReadMarker(code)) {
    problem_ = "no end marker behind the last MCU";
    return false;
  }
  if (code != 0xD9) {
    problem_ = "another marker than the end marker behind the last MCU";
    return false;
  }
  return true;
}

TWalkStatus TScanWalker::Fail(const char* problem) {
  if (problem_.empty()) problem_ = problem;
  // ended tells data that ran out from data that decode wrong.
  state_.status = state_.ended ? TWalkStatus::OutOfData : TWalkStatus::Broken;
  return state_.status;
}

// Decodes MCUs up to mcuLimit or the frame's total, saving each MCU's starting state for the hook.
// A finished or failed walk returns its status without work. When the total is reached, the end
// marker is checked. Before that, a restart marker is checked after every restartInterval MCUs:
// with interval 4, after MCUs 4, 8 and so on.
TWalkStatus TScanWalker::Run(uint64_t mcuLimit) {
  if (state_.status != TWalkStatus::Running) return state_.status;
  const uint64_t total = setup_.McuCount();
  while (state_.mcu < std::min(mcuLimit, total)) {
    mcuStart_ = state_;
    if (!DecodeMcu() || state_.overrun) return Fail("the data end inside an MCU");
    ++state_.mcu;
    if (state_.mcu == total) {
      if (!Finish()) return Fail("no end marker behind the last MCU");
      state_.status = TWalkStatus::Finished;
      return state_.status;
    }
    if (setup_.restartInterval && state_.mcu % setup_.restartInterval == 0 && !Restart())
      return Fail("no restart marker where one is due");
  }
  return state_.status;
}

}  // namespace bw
