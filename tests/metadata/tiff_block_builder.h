#pragma once
// Builds small TIFF blocks and JPEG header streams byte by byte, so that a
// test can lay out exactly the damage it is about.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bw::test {

using Bytes = std::vector<uint8_t>;

struct TestEntry {
  uint16_t tag = 0;
  uint16_t type = 7;
  uint32_t count = 0;
  Bytes data;  // in the block's byte order; placed behind the directory when longer than 4
  std::optional<uint32_t> valueField;  // written into the entry as it stands instead of `data`
};

class TiffBlockBuilder {
 public:
  explicit TiffBlockBuilder(bool bigEndian) : bigEndian_(bigEndian) {
    bytes_ = bigEndian ? Bytes{'M', 'M', 0x00, 0x2A} : Bytes{'I', 'I', 0x2A, 0x00};
    Append32(0);
  }

  bool BigEndian() const { return bigEndian_; }
  Bytes U16(uint16_t v) const {
    return bigEndian_ ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
  }
  Bytes U32(uint32_t v) const {
    return bigEndian_ ? Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
                      : Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  static Bytes Text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
  }

  TestEntry Ascii(uint16_t tag, const std::string& s) const {
    return {tag, 2, uint32_t(s.size() + 1), Text(s), {}};
  }
  TestEntry RawAscii(uint16_t tag, const Bytes& b) const {
    return {tag, 2, uint32_t(b.size()), b, {}};
  }
  TestEntry Short(uint16_t tag, uint16_t v) const { return {tag, 3, 1, U16(v), {}}; }
  TestEntry Long(uint16_t tag, uint32_t v) const { return {tag, 4, 1, U32(v), {}}; }

  // Appends a directory (entries as given, data behind it) and returns its offset.
  uint32_t AddDirectory(const std::vector<TestEntry>& entries, uint32_t nextLink = 0,
                        std::optional<uint16_t> countOverride = {}) {
    const auto offset = static_cast<uint32_t>(bytes_.size());
    Append16(countOverride.value_or(static_cast<uint16_t>(entries.size())));
    uint32_t dataAt = offset + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    Bytes tail;
    for (const TestEntry& e : entries) {
      Append16(e.tag);
      Append16(e.type);
      Append32(e.count);
      if (e.valueField) {
        Append32(*e.valueField);
      } else if (e.data.size() <= 4) {
        Bytes v = e.data;
        v.resize(4, 0);
        bytes_.insert(bytes_.end(), v.begin(), v.end());
      } else {
        Append32(dataAt + static_cast<uint32_t>(tail.size()));
        tail.insert(tail.end(), e.data.begin(), e.data.end());
      }
    }
    Append32(nextLink);
    bytes_.insert(bytes_.end(), tail.begin(), tail.end());
    return offset;
  }
  void SetFirstDirectory(uint32_t offset) { Put32(4, offset); }
  void Put32(size_t at, uint32_t v) {
    const Bytes b = U32(v);
    std::copy(b.begin(), b.end(), bytes_.begin() + static_cast<long>(at));
  }
  void Pad(size_t n) { bytes_.resize(bytes_.size() + n, 0); }
  Bytes& BytesRef() { return bytes_; }
  const Bytes& Block() const { return bytes_; }
  Bytes WithExifPrefix() const {
    Bytes b{'E', 'x', 'i', 'f', 0, 0};
    b.insert(b.end(), bytes_.begin(), bytes_.end());
    return b;
  }

 private:
  void Append16(uint16_t v) {
    const Bytes b = U16(v);
    bytes_.insert(bytes_.end(), b.begin(), b.end());
  }
  void Append32(uint32_t v) {
    const Bytes b = U32(v);
    bytes_.insert(bytes_.end(), b.begin(), b.end());
  }

  bool bigEndian_;
  Bytes bytes_;
};

// A block with one IFD0 holding `ifd0` and, when `exif` is given, an Exif
// sub-directory holding it (pointed to by 0x8769).
inline Bytes SimpleExifBlock(bool bigEndian, std::vector<TestEntry> ifd0,
                             const std::vector<TestEntry>& exif = {}) {
  TiffBlockBuilder b(bigEndian);
  if (!exif.empty()) {
    const uint32_t exifAt = b.AddDirectory(exif);
    ifd0.push_back(b.Long(0x8769, exifAt));
  }
  b.SetFirstDirectory(b.AddDirectory(ifd0));
  return b.WithExifPrefix();
}

// JPEG header streams: SOI, segments, a scan header, scan data and EOI.
inline Bytes Segment(uint8_t marker, const Bytes& payload) {
  const auto length = static_cast<uint16_t>(payload.size() + 2);
  Bytes b{0xFF, marker, uint8_t(length >> 8), uint8_t(length)};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
inline Bytes ScanHeaderAndData() {
  // SOS with a 12-byte header, then entropy-coded bytes with stuffing, then EOI.
  Bytes b{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
  const Bytes data{0x12, 0x34, 0xFF, 0x00, 0x56, 0x78, 0xFF, 0xD0, 0x9A, 0xFF, 0xD9};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
inline Bytes Jpeg(const std::vector<Bytes>& segments, bool withScan = true) {
  Bytes b{0xFF, 0xD8};
  for (const Bytes& s : segments) b.insert(b.end(), s.begin(), s.end());
  if (withScan) {
    const Bytes scan = ScanHeaderAndData();
    b.insert(b.end(), scan.begin(), scan.end());
  }
  return b;
}
inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace bw::test
