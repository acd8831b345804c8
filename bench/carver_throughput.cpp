// Throughput of the carver alone: the image is held in memory, blocks of
// 50 MiB are handed to the fast carver by the reader, every picture goes to
// a sink that only counts. Prints the median of several runs.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "engine/block_reader.h"
#include "engine/carve_log.h"
#include "engine/jpeg_carver.h"
#include "support/memory_volume.h"

namespace {

// Counts only pictures handed over as complete and adds up their byte counts; pictures passed with
// complete false are dropped without being counted, so the totals printed below are for complete
// pictures only.
class TCountingSink : public bw::IPictureSink {
 public:
  void StorePicture(bw::TMemoryStream& picture, bool complete) override {
    if (!complete) return;
    ++pictures;
    bytes += picture.ByteCount();
  }
  uint64_t pictures = 0;
  uint64_t bytes = 0;
};

// Reads the processor time of the calling thread alone, the one that runs RunPictureLoop, so
// processor time spent on any other thread is left out of the "carving core" figure.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IMAGE [RUNS]\n", argv[0]);
    return 2;
  }
  // atoi gives 0 for text that is not a number; with no second argument five runs are made.
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::ifstream in(argv[1], std::ios::binary);
  // Reads the whole image into memory before any timing starts. A file that cannot be opened gives
  // an empty vector, as an empty file does, and both end in the error below.
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (image.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  // Without a recorder, as the standard scan runs, then with the deep scan's.
  for (const bool deep : {false, true}) {
    std::vector<double> wall, cpu;
    TCountingSink last;
    size_t carves = 0, wideStarts = 0;
    for (int run = 0; run < runs; ++run) {
      // A fresh volume and reader are made for every run so that each run reads the image again
      // from offset 0.
      bw::test::TMemoryVolume volume(bw::test::TMemoryVolume::TBorrow{}, image);
      bw::TBlockReader reader(volume, 0, {});
      bw::TMemoryStream picture;
      TCountingSink sink;
      std::atomic<bool> abort{false};
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadSeconds();
      reader.Start();
      // The log is made on every run but handed to the loop only on the deep pass, so its counts
      // are printed only for that pass.
      bw::TCarveLog log(true);
      bw::RunPictureLoop(reader, picture, sink, abort, deep ? &log : nullptr);
      cpu.push_back(ThreadSeconds() - cpuStart);
      wall.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      last = sink;
      carves = log.Carves().size();
      wideStarts = log.WideStarts().size();
    }
    // Wall and processor times are sorted apart, so the two medians may come from different runs;
    // with five runs index 2 picks the third of five.
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    // Decimal gigabytes, so GB/s is 1e9 bytes a second.
    const double gb = static_cast<double>(image.size()) / 1e9;
    if (deep)
      std::printf("  with the deep scan's records (%zu carves, %zu wide starts): ", carves,
                  wideStarts);
    else
      std::printf("carver alone: ");
    std::printf(
        "%.2f GB/s wall, %.2f GB/s on the carving core (median of %d; %llu pictures, %llu bytes)\n",
        gb / wall[wall.size() / 2], gb / cpu[cpu.size() / 2], runs,
        static_cast<unsigned long long>(last.pictures),
        static_cast<unsigned long long>(last.bytes));
  }
  return 0;
}
