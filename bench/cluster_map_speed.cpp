// Prints how fast the cluster map classifies an image, block by block as the
// first pass hands it the bytes, what the map costs, and how many places the
// continuation search would start from:
//   bw-bench-clustermap IMAGE [RUNS] [CLUSTER_SIZE]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/deep/cluster_map.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IMAGE [RUNS] [CLUSTER_SIZE]\n", argv[0]);
    return 2;
  }
  // std::max keeps at least one run, so the median index below always falls inside the vector.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  // 4096-byte clusters unless a third argument is given; atoi gives 0 for text that is not a
  // number.
  const uint32_t clusterSize = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 4096;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // The size comes from seeking to the end; pread takes its own offset, so the file position need
  // not be set back.
  const off_t size = ::lseek(fd, 0, SEEK_END);
  // 50 << 20 is 52,428,800 bytes a read.
  constexpr size_t kBlock = 50 << 20;  // as the first pass reads
  std::vector<uint8_t> block(kBlock);
  std::vector<double> seconds;
  size_t heads = 0, memory = 0;
  size_t counts[bw::kClusterClassCount] = {};
  for (int run = 0; run < runs; ++run) {
    // A new map and filler on each run, so no run starts from classes a previous run set.
    bw::TClusterMap map(0, clusterSize, 0, static_cast<uint64_t>(size));
    bw::TClusterMapFiller filler(map);
    double classifying = 0;
    // Reads go on until pread returns 0 at the end or a negative value on error. Only Fill is
    // timed, not the reads. The last block can be short: a 120 MiB image is handed over as 50, 50
    // and 20 MiB.
    for (uint64_t offset = 0;; offset += kBlock) {
      const ssize_t got = ::pread(fd, block.data(), kBlock, static_cast<off_t>(offset));
      if (got <= 0) break;
      const auto start = std::chrono::steady_clock::now();
      filler.Fill(std::span<const uint8_t>(block.data(), static_cast<size_t>(got)), offset);
      classifying +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    seconds.push_back(classifying);
    // Counts are taken from the first run alone, since every run classifies the same bytes. Each
    // class is tested on its own, so a cluster holding several classes counts under each of them.
    if (run == 0) {
      for (size_t i = 0; i < map.Count(); ++i)
        for (int c = 0; c < bw::kClusterClassCount; ++c)
          counts[c] += map.Has(i, static_cast<bw::TClusterClass>(c));
      // Nothing has been marked on this map, so the heads counted here are the ones listed without
      // carve-log marks.
      heads = bw::ListContinuationHeads(map).size();
      memory = map.MemoryBytes();
    }
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  std::printf(
      "cluster map: %.3f s for %lld bytes in %u-byte clusters (%.0f MB/s), median of %d runs\n",
      median, static_cast<long long>(size), clusterSize, static_cast<double>(size) / median / 1e6,
      runs);
  std::printf("  map %zu KiB (all classes); clusters by class:", memory / 1024);
  for (int c = 0; c < bw::kClusterClassCount; ++c)
    std::printf(" %s %zu%s", bw::ClusterClassName(static_cast<bw::TClusterClass>(c)), counts[c],
                c + 1 < bw::kClusterClassCount ? "," : "");
  std::printf("\n  continuation heads (no carve log marked): %zu\n", heads);
  // 1e12 / 4096 is exactly 244,140,625 clusters, priced with one class and with four.
  std::printf("  a 1 TB volume in 4 KiB clusters: %.1f MB a class, %.1f MB for the search's four\n",
              bw::TClusterMap::MemoryFor(1'000'000'000'000 / 4096, 1) / 1e6,
              bw::TClusterMap::MemoryFor(1'000'000'000'000 / 4096, 4) / 1e6);
  ::close(fd);
  return 0;
}
