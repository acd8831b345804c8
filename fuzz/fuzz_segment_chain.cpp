// libFuzzer target: arbitrary bytes as the header of a picture the deep scan
// examines.
#include "fuzz/deep_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bw::fuzz::ExerciseSegmentChain(std::span<const uint8_t>(data, size));
  return 0;
}
