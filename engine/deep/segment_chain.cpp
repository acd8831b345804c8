/*
 * Checks a JPEG header from its start-of-image marker through its start-of-scan segment and fills
 * a TSegmentChain with what it found. CheckSegmentChain runs one TChainWalker. Its Walk steps from
 * segment to segment, records each one's place, and passes the payload to Read. Read checks the
 * table, restart-interval, frame and scan segments and gathers the picture ranges of a
 * multi-picture index. Quantisation tables are tracked in a bit mask as they appear, because a
 * scan may only use tables defined before it. The first problem ends the walk as Truncated or
 * Malformed; reaching the scan ends it WellFormed.
 */
#include "engine/deep/segment_chain.h"

#include <algorithm>

#include "common/byte_range.h"

namespace bw {

namespace {

// These bound the fill bytes before one marker, the number of header segments, and the pictures
// taken from one multi-picture index.
constexpr size_t kMaxFillBytes = 64;
constexpr size_t kMaxSegments = 1024;
constexpr uint32_t kMaxIndexedPictures = 64;

bool IsFrameMarker(uint8_t m) {
  // C4, C8 and CC fall inside the frame-marker range but are the Huffman-table, reserved and
  // arithmetic-conditioning markers.
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

class TChainWalker {
 public:
  explicit TChainWalker(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  TSegmentChain Walk() {
    if (bytes_.size() < 2) return Truncated();
    if (bytes_[0] != 0xFF || bytes_[1] != 0xD8) return Malformed("no start-of-image marker");
    size_t at = 2;
    while (chain_.segments.size() < kMaxSegments) {
      size_t fill = 0;
      // An FF followed by another FF is a fill byte and is skipped, so FF FF FF DB moves two bytes
      // on to FF DB.
      while (at + 1 < bytes_.size() && bytes_[at] == 0xFF && bytes_[at + 1] == 0xFF) {
        if (++fill > kMaxFillBytes) return Malformed("too many fill bytes before a marker");
        ++at;
      }
      // The marker and its 2-byte length must all be present before they are read.
      if (at + 4 > bytes_.size()) return Truncated();
      if (bytes_[at] != 0xFF) return Malformed("a segment does not start with FF");
      const uint8_t marker = bytes_[at + 1];
      if (!MayStandInHeader(marker))
        return Malformed("marker " + Hex(marker) + " cannot stand before the image data");
      // The big-endian length counts its own two bytes but not the marker. So the payload is
      // length - 2 bytes from at + 4, the next segment starts at at + 2 + length, and the recorded
      // span covers length + 2 bytes.
      const size_t length = static_cast<size_t>(bytes_[at + 2]) << 8 | bytes_[at + 3];
      if (length < 2)
        return Malformed("segment " + Hex(marker) + " is shorter than its length field");
      if (at + 2 + length > bytes_.size()) return Truncated();
      const std::span<const uint8_t> payload = bytes_.subspan(at + 4, length - 2);
      chain_.segments.push_back(
          TSegmentSpan{marker, static_cast<uint32_t>(at), static_cast<uint32_t>(length + 2)});
      std::string problem = Read(marker, payload, at);
      if (!problem.empty()) return Malformed(problem);
      at += 2 + length;
      // The scan header closes the header, so `at` now points at the first image-data byte.
      if (marker == 0xDA) {
        chain_.imageDataOffset = at;
        chain_.status = TChainStatus::WellFormed;
        return std::move(chain_);
      }
    }
    return Malformed("more than " + std::to_string(kMaxSegments) + " header segments");
  }

 private:
  static std::string Hex(uint8_t marker) {
    static const char* digits = "0123456789ABCDEF";
    return std::string("FF ") + digits[marker >> 4] + digits[marker & 15];
  }

  static bool MayStandInHeader(uint8_t m) {
    // This allows application and comment segments, frame headers, tables, the restart interval
    // and the scan header. Any other marker, such as a restart or end marker, cannot come before
    // image data.
    return (m >= 0xE0 && m <= 0xEF) || IsFrameMarker(m) || m == 0xC4 || m == 0xCC || m == 0xDB ||
           m == 0xDD || m == 0xFE || m == 0xDA;
  }

  TSegmentChain Truncated() {
    chain_.status = TChainStatus::Truncated;
    chain_.problem = "the header runs past the bytes given";
    return std::move(chain_);
  }

  TSegmentChain Malformed(std::string problem) {
    chain_.status = TChainStatus::Malformed;
    chain_.problem = std::move(problem);
    return std::move(chain_);
  }

  // Checks one segment's payload; returns what is wrong, or nothing.
  std::string Read(uint8_t marker, std::span<const uint8_t> p, size_t at) {
    if (marker == 0xDB) return ReadQuantTables(p);
    if (marker == 0xC4) return ReadHuffmanTables(p);
    if (marker == 0xDD) {
      if (p.size() != 2) return "a restart interval segment holds 2 bytes";
      chain_.restartInterval = static_cast<uint16_t>(p[0] << 8 | p[1]);
      return {};
    }
    if (IsFrameMarker(marker)) return ReadFrame(marker, p);
    if (marker == 0xDA) return ReadScan(p);
    // An APP2 segment never fails the walk; a multi-picture index that does not parse is just
    // ignored.
    if (marker == 0xE2) ReadMultiPictureIndex(p, at);
    return {};
  }

  std::string ReadQuantTables(std::span<const uint8_t> p) {
    if (p.empty()) return "an empty quantisation table segment";
    size_t i = 0;
    while (i < p.size()) {
      const int precision = p[i] >> 4, id = p[i] & 15;
      if (precision > 1 || id > 3) return "a quantisation table with a bad precision or number";
      // After the precision-and-number byte, precision 0 holds 64 one-byte values and precision 1
      // holds 64 two-byte values, so an entry is 65 or 129 bytes.
      const size_t size = 1 + 64 * (precision + 1);
      if (i + size > p.size()) return "a quantisation table runs past its segment";
      definedQuant_ |= 1u << id;
      i += size;
    }
    return {};
  }

  std::string ReadHuffmanTables(std::span<const uint8_t> p) {
    if (p.empty()) return "an empty Huffman table segment";
    size_t i = 0;
    while (i < p.size()) {
      if (i + 17 > p.size()) return "a Huffman table runs past its segment";
      const int tableClass = p[i] >> 4, id = p[i] & 15;
      if (tableClass > 1 || id > 3) return "a Huffman table with a bad class or number";
      size_t symbols = 0;
      // Bytes 1 to 16 give the number of codes of each length; their sum is the number of symbol
      // bytes that follow.
      for (size_t k = 1; k <= 16; ++k) symbols += p[i + k];
      if (symbols == 0 || symbols > 256) return "a Huffman table with no or too many codes";
      if (i + 17 + symbols > p.size()) return "a Huffman table runs past its segment";
      i += 17 + symbols;
    }
    // Only the layout is checked here; the flag records that at least one table segment was seen.
    chain_.huffmanTables = true;
    return {};
  }

  std::string ReadFrame(uint8_t marker, std::span<const uint8_t> p) {
    if (chain_.frame.sofMarker) return "a second frame header";
    if (p.size() < 6) return "a frame header shorter than 6 bytes";
    TFrameInfo& f = chain_.frame;
    f.sofMarker = marker;
    f.precision = p[0];
    f.height = static_cast<uint16_t>(p[1] << 8 | p[2]);
    f.width = static_cast<uint16_t>(p[3] << 8 | p[4]);
    const size_t count = p[5];
    if (f.precision != 8 && f.precision != 12) return "a frame precision other than 8 or 12 bits";
    if (f.width == 0 || f.height == 0) return "a frame without a width or a height";
    if (count < 1 || count > 4) return "a frame with no or more than four components";
    // Six fixed bytes come first, then three per component: its id, a byte split into h and v, and
    // its quantisation table.
    if (p.size() != 6 + 3 * count) return "a frame header whose length does not fit its components";
    for (size_t c = 0; c < count; ++c) {
      const TFrameComponent component{p[6 + 3 * c], static_cast<uint8_t>(p[7 + 3 * c] >> 4),
                                      static_cast<uint8_t>(p[7 + 3 * c] & 15), p[8 + 3 * c]};
      if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
        return "a frame component with bad sampling factors";
      if (component.quantTable > 3) return "a frame component with a bad quantisation table";
      for (const TFrameComponent& other : f.components)
        if (other.id == component.id) return "two frame components with the same number";
      f.components.push_back(component);
    }
    return {};
  }

  std::string ReadScan(std::span<const uint8_t> p) {
    const TFrameInfo& f = chain_.frame;
    if (!f.sofMarker) return "a start of scan before the frame header";
    if (p.empty()) return "an empty start-of-scan segment";
    const size_t count = p[0];
    if (count < 1 || count > 4) return "a scan with no or more than four components";
    if (p.size() != 4 + 2 * count) return "a scan header whose length does not fit its components";
    for (size_t c = 0; c < count; ++c) {
      const uint8_t id = p[1 + 2 * c];
      const auto component = std::find_if(f.components.begin(), f.components.end(),
                                          [&](const TFrameComponent& k) { return k.id == id; });
      if (component == f.components.end()) return "a scan names a component the frame lacks";
      // definedQuant_ holds only the tables read so far, so a table defined after this scan header
      // does not count.
      if (!(definedQuant_ & (1u << component->quantTable)))
        return "a component's quantisation table is not defined before the scan";
      // The high nibble names the DC table and the low nibble the AC table; each must be 0 to 3.
      if ((p[2 + 2 * c] >> 4) > 3 || (p[2 + 2 * c] & 15) > 3)
        return "a scan names a bad Huffman table";
    }
    const uint8_t ss = p[1 + 2 * count], se = p[2 + 2 * count];
    const uint8_t ah = p[3 + 2 * count] >> 4, al = p[3 + 2 * count] & 15;
    // A progressive scan holds either DC alone (0 to 0) or an AC band inside 1 to 63. A sequential
    // scan must cover 0 to 63 in one pass, with no successive approximation.
    if (f.Progressive()) {
      if (ss > se || se > 63 || (ss == 0 && se != 0) || ah > 13 || al > 13)
        return "a progressive scan with bad spectral or approximation bounds";
    } else if (ss != 0 || se != 63 || ah != 0 || al != 0) {
      return "a sequential scan that does not cover all coefficients";
    }
    return {};
  }

  // APP2 "MPF\0" + TIFF header + MP index directory with its MP entries.
  // Every offset in it comes from the picture: each read is tested first.
  void ReadMultiPictureIndex(std::span<const uint8_t> p, size_t at) {
    // At least 16 bytes means the 4-byte identifier plus 12 TIFF bytes, which lets the byte order
    // and the directory offset be read without a check.
    if (p.size() < 16 || p[0] != 'M' || p[1] != 'P' || p[2] != 'F' || p[3] != 0) return;
    const std::span<const uint8_t> tiff = p.subspan(4);
    // MM marks big-endian numbers and II little-endian ones; anything else ends the read.
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return;
    auto fits = [&](uint64_t offset, uint64_t length) { return SpanFits(offset, length, tiff.size()); };
    auto u16 = [&](size_t o) -> uint32_t {
      return big ? (tiff[o] << 8 | tiff[o + 1]) : (tiff[o] | tiff[o + 1] << 8);
    };
    auto u32 = [&](size_t o) -> uint32_t {
      return big ? (u16(o) << 16 | u16(o + 2)) : (u16(o) | u16(o + 2) << 16);
    };
    const uint64_t directory = u32(4);
    // The directory must lie past the 8-byte TIFF header and hold its 2-byte entry count.
    if (directory < 8 || !fits(directory, 2)) return;
    const uint32_t entries = u16(static_cast<size_t>(directory));
    // All 12-byte entries must fit before any of them is read.
    if (!RangeFits(directory + 2, entries, 12, tiff.size())) return;
    for (uint32_t e = 0; e < entries; ++e) {
      const size_t entry = static_cast<size_t>(directory + 2 + 12 * uint64_t{e});
      if (u16(entry) != 0xB002) continue;
      const uint32_t count = u32(entry + 4), offset = u32(entry + 8);
      // count is a byte length of 16-byte MP entries. A count that is not a multiple of 16, lists
      // more than 64 pictures, or runs past the segment ends the whole read.
      if (count % 16 || count / 16 > kMaxIndexedPictures || !fits(offset, count)) return;
      // `at` is the FF of the APP2 segment; the marker (2 bytes), length (2) and identifier (4)
      // put the TIFF header at at + 8.
      const uint64_t base = at + 8;  // the TIFF header, which MP offsets count from
      for (uint32_t k = 0; k < count / 16; ++k) {
        const size_t item = offset + 16 * size_t{k};
        // Each 16-byte MP entry holds its picture's size at byte 4 and its start at byte 8. These
        // reads end at item + 12, which lies inside the range fits() checked.
        const uint32_t size = u32(item + 4), start = u32(item + 8);
        // An entry with no start or no size gives no range and is left out.
        if (start != 0 && size != 0)
          chain_.indexedPictures.push_back(TByteRange{base + start, size});
      }
    }
  }

  std::span<const uint8_t> bytes_;
  TSegmentChain chain_;
  unsigned definedQuant_ = 0;
};

}  // namespace

TSegmentChain CheckSegmentChain(std::span<const uint8_t> bytes) {
  return TChainWalker(bytes).Walk();
}

}  // namespace bw
