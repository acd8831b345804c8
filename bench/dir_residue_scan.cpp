// Prints how fast the directory-residue scanner goes over an image, block by
// block as the first pass hands it the bytes, and what its index costs per
// entry found.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/names/dir_residue.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IMAGE [RUNS]\n", argv[0]);
    return 2;
  }
  // atoi gives 0 for text that is not a number; with no second argument five runs are made.
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  constexpr size_t kBlock = 50 << 20;
  std::vector<uint8_t> block(kBlock);
  std::vector<double> seconds;
  // Declared outside the run loop so the residue of the last run is still there for the entry
  // figures below.
  bw::TDirResidue residue;
  uint64_t total = 0;
  for (int run = 0; run < runs; ++run) {
    // A new scanner for each run, so no entries carry over from the run before.
    bw::TDirResidueScanner scanner;
    double scanning = 0;
    // Reset each run, so the total is the byte count of one pass over the image.
    total = 0;
    for (uint64_t offset = 0;; offset += kBlock) {
      const ssize_t got = ::pread(fd, block.data(), kBlock, static_cast<off_t>(offset));
      if (got <= 0) break;
      const auto start = std::chrono::steady_clock::now();
      scanner.Scan(std::span<const uint8_t>(block.data(), static_cast<size_t>(got)), offset);
      scanning += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      total += static_cast<uint64_t>(got);
    }
    seconds.push_back(scanning);
    // Each run's residue replaces the one before; only the last run's is measured.
    residue = scanner.TakeResidue();
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  size_t nameHeap = 0;
  // Names of up to 15 characters are counted as costing nothing beyond the fixed entry size;
  // longer ones are counted as their capacity plus one byte for the terminator, so a 20-character
  // name adds at least 21.
  for (const bw::TDirEntry& e : residue.entries)
    if (e.name.size() > 15) nameHeap += e.name.capacity() + 1;
  const size_t entries = residue.entries.size();
  std::printf("directory scan: %.3f s for %llu bytes (%.2f GB/s), median of %d runs\n", median,
              static_cast<unsigned long long>(total), total / median / 1e9, runs);
  // With no entries found, 0.0 is printed in place of dividing by zero.
  std::printf("entries found: %zu, heads: %zu; bytes per entry: %zu fixed + %.1f name on average\n",
              entries, residue.heads.size(), sizeof(bw::TDirEntry),
              entries ? static_cast<double>(nameHeap) / entries : 0.0);
  ::close(fd);
  return 0;
}
