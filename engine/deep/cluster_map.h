#pragma once
// A few bits per cluster of a volume, enough to name every place where the
// rest of a picture stored in pieces can start: the first pass reads every
// byte anyway, so it can classify each cluster as it goes, and the second
// pass then looks for a continuation anywhere on the volume without reading
// it again.
//
// Classes come from two sources. The bytes: one byte value throughout
// (Constant), text (Text), data that can be a picture's entropy-coded image
// data (EntropyLike: no marker that image data never hold, restart markers
// counting up, close to 8 bits per byte; the Huffman tables and scan headers
// between a progressive picture's scans are allowed), a marker image data never hold
// (Marker, a picture's start among them), a picture's end marker
// (PictureEnd). And what the first pass carved: a picture starts in the
// cluster (PictureStart), a picture known to be whole holds some of its
// bytes (WholePicture), so no other file's piece can lie there.
//
// Each class kept costs one bit per cluster: a 1 TB volume with 4 KiB
// clusters (244 million clusters) takes 30.5 MB per class, 122 MB for the
// four classes the continuation search reads (EntropyLike, PictureEnd,
// PictureStart, WholePicture); a 1 GiB card with 4 KiB clusters 32 KiB per
// class.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bw {

enum class TClusterClass : uint8_t {
  Constant,
  Text,
  EntropyLike,
  Marker,
  PictureEnd,
  PictureStart,
  WholePicture,
};
inline constexpr int kClusterClassCount = 7;

using TClassSet = uint8_t;  // bit (1 << class)
inline constexpr TClassSet ClassBit(TClusterClass c) {
  return static_cast<TClassSet>(1u << static_cast<unsigned>(c));
}
inline constexpr TClassSet kAllClusterClasses = (1u << kClusterClassCount) - 1;
// What ListContinuationHeads reads.
inline constexpr TClassSet kContinuationClasses =
    ClassBit(TClusterClass::EntropyLike) | ClassBit(TClusterClass::PictureEnd) |
    ClassBit(TClusterClass::PictureStart) | ClassBit(TClusterClass::WholePicture);

const char* ClusterClassName(TClusterClass c);

// The classes one cluster's bytes give (Constant, Text, EntropyLike, Marker,
// PictureEnd; never the carve log's two). A cluster with a Marker is given
// no other class. Text and EntropyLike are judged on the bytes before the
// first end marker (those behind it are not the picture's), and only with at
// least 1 KiB of them; fewer pass as EntropyLike. An empty span has no class.
TClassSet ClassifyClusterBytes(std::span<const uint8_t> bytes);

// Clusters of `clusterSize` bytes at origin + k × clusterSize (k >= 0), the
// whole ones inside [begin, end).
class TClusterMap {
 public:
  // Throws std::invalid_argument for a cluster size of 0.
  TClusterMap(uint64_t origin, uint32_t clusterSize, uint64_t begin, uint64_t end,
              TClassSet kept = kAllClusterClasses);

  size_t Count() const { return count_; }
  uint32_t ClusterSize() const { return clusterSize_; }
  TClassSet Kept() const { return kept_; }
  uint64_t OffsetOf(size_t index) const { return first_ + index * uint64_t{clusterSize_}; }
  // The cluster holding `offset`, if the map has it.
  std::optional<size_t> IndexOf(uint64_t offset) const;

  // Adds the kept ones among `classes` to cluster `index`.
  void Add(size_t index, TClassSet classes);
  // False for a class not kept.
  bool Has(size_t index, TClusterClass c) const;
  TClassSet ClassesOf(size_t index) const;

  // Bytes the bits take.
  size_t MemoryBytes() const;
  static uint64_t MemoryFor(uint64_t clusters, int keptClasses) {
    return (clusters + 63) / 64 * 8 * static_cast<uint64_t>(keptClasses);
  }

 private:
  uint64_t first_ = 0;  // offset of cluster 0
  uint32_t clusterSize_ = 0;
  size_t count_ = 0;
  TClassSet kept_ = 0;
  std::vector<uint64_t> bits_[kClusterClassCount];
};

// Classifies the clusters of blocks of the volume handed over one after the
// other (as the first pass's reader hands them to its blockFilled hook): a
// cluster split over two consecutive blocks is classified once whole; when a
// block does not follow the last one, the split cluster is left out.
class TClusterMapFiller {
 public:
  explicit TClusterMapFiller(TClusterMap& map) : map_(map) {}
  void Fill(std::span<const uint8_t> bytes, uint64_t offset);

 private:
  TClusterMap& map_;
  std::vector<uint8_t> carry_;  // the start of a cluster that the last block cut
  uint64_t carryOffset_ = 0;    // of carry_[0]
  uint64_t next_ = UINT64_MAX;  // where the last block ended
};

// From the carve log: clusters where a picture starts, and clusters holding
// bytes of pictures known to be whole ([offset, offset + length) each).
void MarkPictureStarts(TClusterMap& map, std::span<const uint64_t> starts);
void MarkWholePictures(TClusterMap& map,
                       std::span<const std::pair<uint64_t, uint64_t>> offsetAndLength);

// A run of EntropyLike clusters that no whole picture owns, from its head.
struct TRunHead {
  size_t index = 0;     // of the head cluster
  uint64_t offset = 0;  // its first byte
  size_t clusters = 0;  // the run's length: up to a cluster that is not EntropyLike,
                        // owned or a picture's start, or through one with a PictureEnd
};

// Where the rest of a picture in pieces can start, anywhere on the volume:
// the heads of runs of EntropyLike clusters that hold no picture's start and
// that no whole picture owns. A run begins after any other cluster and after
// a cluster with a picture's end marker; the clusters of a run behind its
// head are not listed (image data that run on from a cluster before are
// not the start of a piece). In volume order.
std::vector<TRunHead> ListContinuationHeads(const TClusterMap& map);

}  // namespace bw
