#include "engine/deep/cluster_map.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "engine/deep/cluster_screen.h"

namespace bw {

namespace {

// Entropy-coded image data carry close to 8 bits per byte, text about 4 to
// 5. Measured as collision entropy (-log2 of the sum of squared byte
// frequencies, never above the Shannon entropy): integer arithmetic only.
// 6 bits leaves room both ways; it is the value the cluster screen uses.
constexpr unsigned kMinEntropyBits = 6;
// Fewer bytes say too little about their distribution.
constexpr size_t kJudgedBytes = 1024;
// Stretches of a large cluster whose byte values are counted: 1 KiB in all,
// which still puts image data near 7.7 bits (the estimate drops with fewer).
constexpr size_t kSamples = 8;
constexpr size_t kSampleBytes = 128;
// Text: at least this share (in 1/64) of printable ASCII, tab, CR and LF.
constexpr size_t kTextShare64 = 61;  // 95 %

}  // namespace

const char* ClusterClassName(TClusterClass c) {
  switch (c) {
    case TClusterClass::Constant:
      return "constant";
    case TClusterClass::Text:
      return "text";
    case TClusterClass::EntropyLike:
      return "entropy-like";
    case TClusterClass::Marker:
      return "marker";
    case TClusterClass::PictureEnd:
      return "picture end";
    case TClusterClass::PictureStart:
      return "picture start";
    case TClusterClass::WholePicture:
      return "whole picture";
  }
  return "?";
}

TClassSet ClassifyClusterBytes(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return 0;
  // Most clusters of a card are empty ones or hold a marker: both are told
  // without counting byte values, which is what keeps the map cheap.
  if (bytes.size() > 1 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0)
    return ClassBit(TClusterClass::Constant);
  TClassSet classes = 0;
  // Image data as a progressive picture's are: its scans may lie in one cluster.
  const TMarkerWalk markers = WalkImageDataMarkers(bytes, true);
  if (markers.found != TMarkerWalk::TFound::Nothing) return ClassBit(TClusterClass::Marker);
  if (markers.end < bytes.size()) classes |= ClassBit(TClusterClass::PictureEnd);

  const std::span<const uint8_t> judged = bytes.first(markers.end);
  // Byte values are counted in kSamples stretches spread over the bytes
  // judged (all of them when they are few): enough to tell text and tables
  // from image data, and a mix of them, at a fraction of the cost.
  std::array<std::array<uint32_t, 256>, 4> tables{};
  const size_t stretch = judged.size() >= kSamples * kSampleBytes * 2 ? kSampleBytes : 0;
  const size_t step = stretch ? judged.size() / kSamples : 0;
  size_t n = 0;
  for (size_t part = 0; part < (stretch ? kSamples : 1); ++part) {
    const uint8_t* p = judged.data() + part * step;
    const size_t count = stretch ? stretch : judged.size();
    size_t i = 0;
    // Four tables, so that runs of one byte value do not stall on one counter.
    for (; i + 4 <= count; i += 4) {
      ++tables[0][p[i]];
      ++tables[1][p[i + 1]];
      ++tables[2][p[i + 2]];
      ++tables[3][p[i + 3]];
    }
    for (; i < count; ++i) ++tables[0][p[i]];
    n += count;
  }
  uint64_t squares = 0;
  size_t distinct = 0, printable = 0;
  size_t markerBytes = 0;  // of restart markers and stuffing: the data's frame, not the data
  for (unsigned v = 0; v < 256; ++v) {
    const uint64_t c = uint64_t{tables[0][v]} + tables[1][v] + tables[2][v] + tables[3][v];
    if (v == 0xFF || (v >= 0xD0 && v <= 0xD7))
      markerBytes += c;
    else
      squares += c * c;
    distinct += c != 0;
    if ((v >= 0x20 && v < 0x7F) || v == '\t' || v == '\n' || v == '\r') printable += c;
  }
  // One byte value throughout the bytes before the end marker (the samples
  // agreeing is not enough).
  if (distinct == 1 && judged.size() > 1 &&
      std::memcmp(judged.data(), judged.data() + 1, judged.size() - 1) == 0)
    return static_cast<TClassSet>(classes | ClassBit(TClusterClass::Constant));
  if (judged.size() >= kJudgedBytes && printable * 64 >= n * kTextShare64)
    classes |= ClassBit(TClusterClass::Text);
  // sum(c²) / n² <= 2^-bits  <=>  collision entropy >= bits, over the bytes
  // that are no restart marker (dense ones would drag it down).
  const uint64_t m = n - markerBytes;
  const bool varied =
      judged.size() < kJudgedBytes || (m * 2 >= n && (squares << kMinEntropyBits) <= m * m);
  if (varied && !(classes & ClassBit(TClusterClass::Text)))
    classes |= ClassBit(TClusterClass::EntropyLike);
  return classes;
}

TClusterMap::TClusterMap(uint64_t origin, uint32_t clusterSize, uint64_t begin, uint64_t end,
                         TClassSet kept)
    : clusterSize_(clusterSize), kept_(static_cast<TClassSet>(kept & kAllClusterClasses)) {
  if (clusterSize == 0) throw std::invalid_argument("a cluster map needs a cluster size");
  begin = std::max(begin, origin);
  const uint64_t skip = (begin - origin + clusterSize - 1) / clusterSize;
  first_ = origin + skip * clusterSize;
  count_ = end > first_ ? static_cast<size_t>((end - first_) / clusterSize) : 0;
  for (int c = 0; c < kClusterClassCount; ++c)
    if (kept_ & (1u << c)) bits_[c].assign((count_ + 63) / 64, 0);
}

std::optional<size_t> TClusterMap::IndexOf(uint64_t offset) const {
  if (offset < first_) return std::nullopt;
  const uint64_t index = (offset - first_) / clusterSize_;
  if (index >= count_) return std::nullopt;
  return static_cast<size_t>(index);
}

void TClusterMap::Add(size_t index, TClassSet classes) {
  if (index >= count_) return;
  classes &= kept_;
  for (int c = 0; classes; ++c, classes >>= 1)
    if (classes & 1) bits_[c][index / 64] |= uint64_t{1} << (index % 64);
}

bool TClusterMap::Has(size_t index, TClusterClass c) const {
  const auto k = static_cast<unsigned>(c);
  if (index >= count_ || !(kept_ & (1u << k))) return false;
  return (bits_[k][index / 64] >> (index % 64)) & 1;
}

TClassSet TClusterMap::ClassesOf(size_t index) const {
  TClassSet classes = 0;
  for (int c = 0; c < kClusterClassCount; ++c)
    if (Has(index, static_cast<TClusterClass>(c))) classes |= static_cast<TClassSet>(1u << c);
  return classes;
}

size_t TClusterMap::MemoryBytes() const {
  size_t bytes = 0;
  for (const std::vector<uint64_t>& bits : bits_) bytes += bits.size() * sizeof(uint64_t);
  return bytes;
}

void TClusterMapFiller::Fill(std::span<const uint8_t> bytes, uint64_t offset) {
  const uint32_t size = map_.ClusterSize();
  if (offset != next_) carry_.clear();
  next_ = offset + bytes.size();
  size_t used = 0;
  // First the cluster the last block cut.
  if (!carry_.empty()) {
    const size_t wanted = std::min<size_t>(size - carry_.size(), bytes.size());
    carry_.insert(carry_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(wanted));
    used = wanted;
    if (carry_.size() < size) return;
    if (const auto index = map_.IndexOf(carryOffset_))
      map_.Add(*index, ClassifyClusterBytes(carry_));
    carry_.clear();
  }
  // Then every cluster that starts in this block.
  const std::optional<size_t> first = map_.IndexOf(offset + used);
  uint64_t at;
  if (first) {
    at = map_.OffsetOf(*first);
    if (at < offset + used) at += size;  // that cluster began before the block
  } else if (map_.Count() > 0 && offset + used < map_.OffsetOf(0)) {
    at = map_.OffsetOf(0);
  } else {
    return;
  }
  for (; at < next_; at += size) {
    const std::optional<size_t> index = map_.IndexOf(at);
    if (!index) return;
    const size_t from = static_cast<size_t>(at - offset);
    if (from + size > bytes.size()) {
      carry_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
      carryOffset_ = at;
      return;
    }
    map_.Add(*index, ClassifyClusterBytes(bytes.subspan(from, size)));
  }
}

void MarkPictureStarts(TClusterMap& map, std::span<const uint64_t> starts) {
  for (const uint64_t start : starts)
    if (const auto index = map.IndexOf(start))
      map.Add(*index, ClassBit(TClusterClass::PictureStart));
}

void MarkWholePictures(TClusterMap& map,
                       std::span<const std::pair<uint64_t, uint64_t>> offsetAndLength) {
  for (const auto& [offset, length] : offsetAndLength) {
    if (length == 0 || map.Count() == 0) continue;
    const uint64_t last = offset + length - 1;
    const uint64_t firstOffset = map.OffsetOf(0);
    if (last < firstOffset) continue;
    size_t index = map.IndexOf(std::max(offset, firstOffset)).value_or(map.Count());
    for (; index < map.Count() && map.OffsetOf(index) <= last; ++index)
      map.Add(index, ClassBit(TClusterClass::WholePicture));
  }
}

std::vector<TRunHead> ListContinuationHeads(const TClusterMap& map) {
  std::vector<TRunHead> heads;
  auto inRun = [&map](size_t i) {
    return map.Has(i, TClusterClass::EntropyLike) && !map.Has(i, TClusterClass::WholePicture) &&
           !map.Has(i, TClusterClass::PictureStart);
  };
  bool open = false;  // the cluster before continues a run
  for (size_t i = 0; i < map.Count(); ++i) {
    if (!inRun(i)) {
      open = false;
      continue;
    }
    if (!open) heads.push_back(TRunHead{i, map.OffsetOf(i), 0});
    ++heads.back().clusters;
    open = !map.Has(i, TClusterClass::PictureEnd);
  }
  return heads;
}

}  // namespace bw
