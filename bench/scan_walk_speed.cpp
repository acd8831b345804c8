// Prints how fast the image-data walker goes over whole baseline pictures, as
// the deep pass walks every picture the standard scan carved whole, in
// processor time (the figure holds on a machine other work shares):
//   bw-bench-walk [RUNS]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/deep/scan_walker.h"
#include "testgen/picture_generator.h"

namespace {

// Reads the processor time of the calling thread, so time spent on other work sharing the machine
// does not count.
double ProcessorSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  // std::max keeps at least one run, so the median index below always falls inside the vector.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Camera-like pictures: fine detail, high quality, with and without restart
  // markers, and a smooth one whose blocks mostly end early.
  struct TKind {
    int width, height, quality, restart;
    bool fine;
  };
  // Each entry gives width, height, quality, restart interval and fine texture, in the order of
  // TKind's fields.
  const TKind kinds[] = {{2048, 1536, 92, 0, true},
                         {2048, 1536, 85, 0, true},
                         {1600, 1200, 92, 16, true},
                         {2048, 1536, 75, 0, false}};
  struct TWalked {
    std::vector<uint8_t> bytes;
    bw::TSegmentChain chain;
    bw::TScanSetup setup;
  };
  std::vector<TWalked> pictures;
  uint64_t dataBytes = 0;
  for (const TKind& kind : kinds) {
    bw::testgen::TPictureRecipe recipe;
    recipe.width = kind.width;
    recipe.height = kind.height;
    recipe.quality = kind.quality;
    recipe.restartInterval = kind.restart;
    recipe.fineTexture = kind.fine;
    // The seed is width plus quality, so each kind gets its own fixed seed: 2140, 2133, 1692 and
    // 2123.
    recipe.seed = static_cast<uint64_t>(kind.width + kind.quality);
    TWalked walked;
    walked.bytes = bw::testgen::MakePicture(recipe);
    walked.chain = bw::CheckSegmentChain(walked.bytes);
    // The scan setup is built from the header bytes alone, the bytes before the image data offset.
    walked.setup = bw::MakeScanSetup(
        std::span<const uint8_t>(walked.bytes).first(walked.chain.imageDataOffset), walked.chain);
    // A generated picture the walker cannot handle ends the bench with status 1 before any timing.
    if (!walked.setup.supported) {
      std::fprintf(stderr, "a generated picture is not walkable: %s\n", walked.setup.why.c_str());
      return 1;
    }
    // Only the bytes from the image data offset to the end of the file count toward the
    // throughput.
    dataBytes += walked.bytes.size() - walked.chain.imageDataOffset;
    pictures.push_back(std::move(walked));
  }

  // Every run is timed once with brightness kept and once without, so the two figures can be
  // compared.
  for (const bool brightness : {true, false}) {
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
      const double start = ProcessorSeconds();
      for (const TWalked& p : pictures) {
        const std::span<const uint8_t> data =
            std::span<const uint8_t>(p.bytes).subspan(p.chain.imageDataOffset);
        // The walker asks for image data by piece index; index 0 gets all of it and any other
        // index an empty span, so each picture is walked as one piece.
        bw::TScanWalker walker(p.setup, [data](size_t i) {
          return i == 0 ? data : std::span<const uint8_t>();
        });
        walker.KeepBrightness(brightness);
        walker.Start(0, 0);
        // Run is asked for exactly the picture's MCU count, and anything other than Finished stops
        // the bench with status 1.
        if (walker.Run(p.setup.McuCount()) != bw::TWalkStatus::Finished) {
          std::fprintf(stderr, "a generated picture does not walk whole: %s\n",
                       walker.Problem().c_str());
          return 1;
        }
      }
      // One timing covers walking all four pictures.
      seconds.push_back(ProcessorSeconds() - start);
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("walk %s brightness: %.3f processor s for %llu bytes of image data (%.0f MB/s), median of %d runs\n",
                brightness ? "keeping" : "without", median,
                static_cast<unsigned long long>(dataBytes), static_cast<double>(dataBytes) / median / 1e6,
                runs);
  }
  return 0;
}
