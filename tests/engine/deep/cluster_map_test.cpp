// The cluster map names the places where the rest of a picture in pieces can
// start: a cluster of image data must never be missed, and text, constant
// bytes, markers and random bytes must not pass for image data.

#include "engine/deep/cluster_map.h"
#include "engine/deep/volume_cluster_maps.h"

#include <gtest/gtest.h>

#include <string>

#include "testgen/file_bytes.h"
#include "testgen/fragmented_card.h"
#include "testgen/run_program.h"
#include "testgen/temp_folder.h"
#include "testgen/image_encoder.h"
#include "testgen/reach_card.h"
#include "testgen/seeded_random.h"

namespace bw {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kMapCluster = 4096;

Bytes EncodedPicture(int restartInterval) {
  testgen::TImageRecipe recipe;
  recipe.width = 1024;
  recipe.height = 768;
  recipe.fineTexture = true;
  recipe.restartInterval = restartInterval;
  return testgen::EncodeImage(recipe);
}

Bytes ClusterSlice(const Bytes& bytes, size_t from, size_t length) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// A cluster of image data from the middle of a picture.
Bytes MiddleOfImageData(const Bytes& picture) {
  const size_t data = testgen::ImageDataStart(picture);
  return ClusterSlice(picture, data + (picture.size() - data) / 2, kMapCluster);
}

// The picture's last cluster: its tail, the end marker, then old bytes.
Bytes LastCluster(const Bytes& picture, size_t tail, const Bytes& slack) {
  Bytes cluster = ClusterSlice(picture, picture.size() - tail, tail);
  cluster.insert(cluster.end(), slack.begin(),
                 slack.begin() + static_cast<std::ptrdiff_t>(kMapCluster - tail));
  return cluster;
}

// The restart markers of a cluster out of their order: FF D0..D7 -> D3 always.
Bytes WithRestartsOutOfOrder(Bytes cluster) {
  int seen = 0;
  for (size_t i = 0; i + 1 < cluster.size(); ++i)
    if (cluster[i] == 0xFF && cluster[i + 1] >= 0xD0 && cluster[i + 1] <= 0xD7) {
      cluster[i + 1] = 0xD3;
      ++seen;
    }
  EXPECT_GE(seen, 2);
  return cluster;
}

// A cluster of a progressive picture across the end of one scan into the
// next: Huffman tables and a scan header lie between them.
Bytes AcrossScans(int restartInterval) {
  testgen::TImageRecipe recipe;
  recipe.width = 1024;
  recipe.height = 768;
  recipe.fineTexture = true;
  recipe.progressive = true;
  recipe.restartInterval = restartInterval;
  const Bytes picture = testgen::EncodeImage(recipe);
  const std::vector<testgen::TScanData> scans = testgen::ScanDataRanges(picture);
  for (size_t k = 0; k + 1 < scans.size(); ++k)
    if (scans[k].end - scans[k].begin >= kMapCluster &&
        scans[k + 1].end - scans[k + 1].begin >= kMapCluster)
      return ClusterSlice(picture, scans[k].end - kMapCluster / 2, kMapCluster);
  ADD_FAILURE() << "no two long scans in a row";
  return {};
}

Bytes RandomWithoutFF(uint64_t seed) {
  testgen::TSeededRandom random(seed);
  Bytes bytes(kMapCluster);
  random.Fill(bytes.data(), bytes.size());
  for (uint8_t& b : bytes)
    if (b == 0xFF) b = 0x7F;
  return bytes;
}

TClassSet ClassSetOf(std::initializer_list<TClusterClass> classes) {
  TClassSet set = 0;
  for (TClusterClass c : classes) set |= ClassBit(c);
  return set;
}

std::string ClassNames(TClassSet set) {
  std::string names;
  for (int c = 0; c < kClusterClassCount; ++c)
    if (set & (1u << c))
      names +=
          std::string(names.empty() ? "" : ", ") + ClusterClassName(static_cast<TClusterClass>(c));
  return names.empty() ? "none" : names;
}

TEST(ClusterClassifier, TableOfClusters) {
  const Bytes plain = EncodedPicture(0);
  const Bytes restarts = EncodedPicture(4);
  const Bytes text = testgen::MakeGapBytes(testgen::TGapFill::Text, kMapCluster, 3);
  const Bytes random = testgen::MakeGapBytes(testgen::TGapFill::Random, kMapCluster, 4);
  const Bytes zeros(kMapCluster, 0);
  Bytes shortTail = LastCluster(plain, 600, text);  // too little data before the end to judge

  using C = TClusterClass;
  const struct {
    const char* name;
    Bytes bytes;
    TClassSet expected;
  } cases[] = {
      {"zeros", zeros, ClassSetOf({C::Constant})},
      {"FF fill", Bytes(kMapCluster, 0xFF), ClassSetOf({C::Constant})},
      {"text", text, ClassSetOf({C::Text})},
      {"random bytes", random, ClassSetOf({C::Marker})},
      {"image data", MiddleOfImageData(plain), ClassSetOf({C::EntropyLike})},
      {"image data with restart markers", MiddleOfImageData(restarts),
       ClassSetOf({C::EntropyLike})},
      {"restart markers out of order", WithRestartsOutOfOrder(MiddleOfImageData(restarts)),
       ClassSetOf({C::Marker})},
      {"a picture's first cluster", ClusterSlice(plain, 0, kMapCluster), ClassSetOf({C::Marker})},
      {"a progressive picture, across two scans", AcrossScans(0), ClassSetOf({C::EntropyLike})},
      {"the same with restart markers", AcrossScans(2), ClassSetOf({C::EntropyLike})},
      {"smooth, a restart marker every MCU",
       [] {
         testgen::TImageRecipe r;
         r.width = 1024;
         r.height = 768;
         r.restartInterval = 1;
         return MiddleOfImageData(testgen::EncodeImage(r));
       }(),
       ClassSetOf({C::EntropyLike})},
      {"a picture's last cluster, zeros behind", LastCluster(plain, 3000, zeros),
       ClassSetOf({C::EntropyLike, C::PictureEnd})},
      {"a picture's last cluster, random bytes behind", LastCluster(restarts, 2500, random),
       ClassSetOf({C::EntropyLike, C::PictureEnd})},
      {"a short tail", shortTail, ClassSetOf({C::EntropyLike, C::PictureEnd})},
      // Random bytes without FF cannot be told from image data by their bytes.
      {"random bytes without FF", RandomWithoutFF(5), ClassSetOf({C::EntropyLike})},
      {"half text, half image data",
       [&] {
         Bytes b = ClusterSlice(text, 0, kMapCluster / 2);
         const Bytes d = MiddleOfImageData(plain);
         b.insert(b.end(), d.begin(), d.begin() + kMapCluster / 2);
         return b;
       }(),
       0},
      // Between the stretches whose byte values are counted lies one other byte.
      {"zeros but one byte",
       [] {
         Bytes b(kMapCluster, 0);
         b[3000] = 1;
         return b;
       }(),
       0},
      {"zeros, then a picture's end",
       [] {
         Bytes b(kMapCluster, 0);
         b[4000] = 0xFF;
         b[4001] = 0xD9;
         return b;
       }(),
       ClassSetOf({C::Constant, C::PictureEnd})},
      {"nothing", Bytes{}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassNames(ClassifyClusterBytes(c.bytes)), ClassNames(c.expected)) << c.name;
}

// A made-up volume: clusters of 4 KiB from offset 1536 (a data area that
// does not start on a 4 KiB boundary), each of a known kind.
struct TMappedVolume {
  Bytes bytes;
  std::vector<TClassSet> classes;  // as classified one by one
};

TMappedVolume MakeMappedVolume() {
  const Bytes picture = EncodedPicture(0);
  const Bytes text = testgen::MakeGapBytes(testgen::TGapFill::Text, 64 * kMapCluster, 7);
  const Bytes random = testgen::MakeGapBytes(testgen::TGapFill::Random, 64 * kMapCluster, 8);
  TMappedVolume v;
  v.bytes.assign(1536, 0xEE);
  const size_t data = testgen::ImageDataStart(picture);
  for (int k = 0; k < 40; ++k) {
    Bytes cluster;
    switch (k % 5) {
      case 0:
        cluster = ClusterSlice(picture, data + k * kMapCluster, kMapCluster);
        break;
      case 1:
        cluster = ClusterSlice(text, k * kMapCluster, kMapCluster);
        break;
      case 2:
        cluster = ClusterSlice(random, k * kMapCluster, kMapCluster);
        break;
      case 3:
        cluster = Bytes(kMapCluster, 0);
        break;
      case 4:
        cluster = LastCluster(picture, 1000 + 37 * k, random);
        break;
    }
    v.classes.push_back(ClassifyClusterBytes(cluster));
    v.bytes.insert(v.bytes.end(), cluster.begin(), cluster.end());
  }
  v.bytes.resize(v.bytes.size() + 100, 0xEE);  // a part cluster at the end
  return v;
}

TEST(ClusterMapFilling, BlocksOfAnySizeGiveTheSameMap) {
  const TMappedVolume v = MakeMappedVolume();
  for (const size_t block :
       {size_t{512}, size_t{4096}, size_t{5000}, size_t{65536}, v.bytes.size()}) {
    TClusterMap map(1536, kMapCluster, 0, v.bytes.size());
    ASSERT_EQ(map.Count(), v.classes.size());
    TClusterMapFiller filler(map);
    for (size_t at = 0; at < v.bytes.size(); at += block)
      filler.Fill(
          std::span<const uint8_t>(v.bytes).subspan(at, std::min(block, v.bytes.size() - at)), at);
    for (size_t i = 0; i < map.Count(); ++i)
      EXPECT_EQ(ClassNames(map.ClassesOf(i)), ClassNames(v.classes[i]))
          << "block " << block << " cluster " << i;
  }
}

TEST(ClusterMapFilling, AClusterCutByAMissingBlockIsLeftOut) {
  const TMappedVolume v = MakeMappedVolume();
  TClusterMap map(1536, kMapCluster, 0, v.bytes.size());
  TClusterMapFiller filler(map);
  const std::span<const uint8_t> all(v.bytes);
  // Blocks of 10000 bytes; the third never arrives.
  filler.Fill(all.subspan(0, 10000), 0);
  filler.Fill(all.subspan(10000, 10000), 10000);
  filler.Fill(all.subspan(30000, 10000), 30000);
  for (size_t i = 0; i < 10; ++i) {
    const uint64_t begin = 1536 + i * kMapCluster, end = begin + kMapCluster;
    const bool whole = end <= 20000 || (begin >= 30000 && end <= 40000);
    EXPECT_EQ(ClassNames(map.ClassesOf(i)), ClassNames(whole ? v.classes[i] : 0)) << i;
  }
}

TEST(ClusterMapFilling, OnlyKeptClassesCostAndAnswer) {
  TClusterMap all(0, 4096, 0, 1000 * 4096);
  TClusterMap few(0, 4096, 0, 1000 * 4096, kContinuationClasses);
  EXPECT_EQ(all.MemoryBytes(), 7u * 16 * 8);  // 1000 clusters: 16 words a class
  EXPECT_EQ(few.MemoryBytes(), 4u * 16 * 8);
  few.Add(3, ClassSetOf({TClusterClass::Text, TClusterClass::EntropyLike}));
  EXPECT_TRUE(few.Has(3, TClusterClass::EntropyLike));
  EXPECT_FALSE(few.Has(3, TClusterClass::Text));
  EXPECT_EQ(TClusterMap::MemoryFor(244'140'625, 1), 30'517'584u);   // 1 TB in 4 KiB clusters
  EXPECT_EQ(TClusterMap(8192, 4096, 0, 5 * 4096).Count(), 3u);      // none before the origin
  EXPECT_EQ(TClusterMap(0, 4096, 1, 4 * 4096).OffsetOf(0), 4096u);  // whole ones only
  EXPECT_THROW(TClusterMap(0, 0, 0, 100), std::invalid_argument);
}

// Layouts as letters, one per cluster: E image data, Z the end of a
// picture's data, T text, 0 zeros, S a carve's start, W image data a whole
// picture owns. Heads are given as "index:run length".
TEST(ContinuationHeads, TableOfLayouts) {
  const struct {
    const char* layout;
    const char* heads;
  } cases[] = {
      {"", ""},
      {"EEE", "0:3"},
      {"TEEZ0E", "1:3 5:1"},
      {"EZEZ", "0:2 2:2"},   // behind a picture's end, a new run
      {"SEEEZ", "1:4"},      // a carve's first cluster heads nothing
      {"WWWEE", "3:2"},      // behind a whole picture, the rest is free
      {"EEWEE", "0:2 3:2"},  // a whole picture's cluster breaks a run
      {"T0T0", ""},
      {"ZZZ", "0:1 1:1 2:1"},
  };
  for (const auto& c : cases) {
    const std::string layout = c.layout;
    TClusterMap map(4096, 4096, 4096, 4096 + layout.size() * 4096);
    std::vector<std::pair<uint64_t, uint64_t>> whole;
    std::vector<uint64_t> starts;
    for (size_t i = 0; i < layout.size(); ++i) {
      using C = TClusterClass;
      switch (layout[i]) {
        case 'E':
          map.Add(i, ClassSetOf({C::EntropyLike}));
          break;
        case 'Z':
          map.Add(i, ClassSetOf({C::EntropyLike, C::PictureEnd}));
          break;
        case 'T':
          map.Add(i, ClassSetOf({C::Text}));
          break;
        case '0':
          map.Add(i, ClassSetOf({C::Constant}));
          break;
        case 'S':
          map.Add(i, ClassSetOf({C::Marker}));
          starts.push_back(map.OffsetOf(i) + 100);
          break;
        case 'W':
          map.Add(i, ClassSetOf({C::EntropyLike}));
          whole.emplace_back(map.OffsetOf(i) + (i % 2 ? 0 : 4000),
                             50);  // ends in the next cluster at times
          break;
      }
    }
    MarkPictureStarts(map, starts);
    // Whole pictures may claim a cluster's last bytes only, or more than the map.
    if (!whole.empty()) whole.back().second = 4096 - (whole.back().first % 4096);
    MarkWholePictures(map, whole);
    std::string heads;
    for (const TRunHead& h : ListContinuationHeads(map)) {
      EXPECT_EQ(h.offset, map.OffsetOf(h.index));
      heads +=
          (heads.empty() ? "" : " ") + std::to_string(h.index) + ":" + std::to_string(h.clusters);
    }
    EXPECT_EQ(heads, c.heads) << c.layout;
  }
}

TEST(ContinuationHeads, WholePicturesClaimEveryClusterTheyTouch) {
  TClusterMap map(0, 1000, 0, 10'000);
  for (size_t i = 0; i < map.Count(); ++i) map.Add(i, ClassBit(TClusterClass::EntropyLike));
  const std::vector<std::pair<uint64_t, uint64_t>> whole = {{1999, 2}, {5500, 1}, {9999, 100}};
  MarkWholePictures(map, whole);
  std::string owned;
  for (size_t i = 0; i < map.Count(); ++i)
    owned += map.Has(i, TClusterClass::WholePicture) ? 'W' : '.';
  EXPECT_EQ(owned, ".WW..W...W");
}

// The first pass hands its blocks over one by one: the maps it leaves are
// the ones a read of the whole card gives, on the grid its boot sector names.
TEST(VolumeClusterMaps, BlockByBlockOnTheBootSectorsGrid) {
  if (!testgen::HaveProgram("mkfs.fat")) GTEST_SKIP() << "needs dosfstools";
  const testgen::TTempFolder scratch;
  const std::string image = (scratch.Path() / "card.img").string();
  testgen::TFragmentedCardRecipe recipe;
  recipe.format.fileSystem = testgen::TCardFileSystem::Fat32;
  recipe.format.clusterSize = 4096;
  recipe.format.diskSize = 16ull << 20;
  recipe.fragmentedPercent = 50;
  recipe.minMegapixels = 0.2;
  recipe.maxMegapixels = 0.5;
  recipe.seed = 3;
  const testgen::TFragmentedCard card = testgen::MakeFragmentedCard(image, recipe);
  const Bytes bytes = testgen::ReadWholeFile(image);
  const TClusterGrid grid{card.placed.dataStart, card.placed.clusterSize, card.placed.dataStart,
                          card.placed.dataStart + card.placed.clusterCount * card.placed.clusterSize};

  TClusterMap whole(grid.origin, grid.clusterSize, grid.begin, grid.end, kContinuationClasses);
  TClusterMapFiller(whole).Fill(bytes, 0);
  TVolumeClusterMaps maps(bytes.size());
  const size_t block = (5 << 20) + 3;  // clusters cut at every block's end
  for (size_t at = 0; at < bytes.size(); at += block)
    maps.Fill(std::span<const uint8_t>(bytes).subspan(at, std::min(block, bytes.size() - at)), at);
  TClusterMap* map = maps.MapFor(grid);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->Count(), whole.Count());
  size_t imageData = 0;
  for (size_t i = 0; i < map->Count(); ++i) {
    ASSERT_EQ(ClassNames(map->ClassesOf(i)), ClassNames(whole.ClassesOf(i))) << i;
    imageData += map->Has(i, TClusterClass::EntropyLike);
  }
  EXPECT_GT(imageData, map->Count() / 4);
  EXPECT_EQ(maps.MemoryBytes(), map->MemoryBytes());

  // Other clusters than the map's: none.
  EXPECT_EQ(maps.MapFor(TClusterGrid{grid.origin, 2 * grid.clusterSize, grid.begin, grid.end}),
            nullptr);
  EXPECT_EQ(maps.MapFor(TClusterGrid{grid.origin + 512, grid.clusterSize, grid.begin, grid.end}),
            nullptr);
  // Blocks that do not start at the volume's start: no boot sector, no map.
  TVolumeClusterMaps late(bytes.size());
  late.Fill(std::span<const uint8_t>(bytes).subspan(4096), 4096);
  EXPECT_EQ(late.MapFor(grid), nullptr);
}

}  // namespace
}  // namespace bw
