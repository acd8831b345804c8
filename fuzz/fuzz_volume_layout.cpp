// libFuzzer target: arbitrary bytes as the first bytes of a disk, for its
// boot sectors and partition tables.
#include "fuzz/deep_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bw::fuzz::ExerciseVolumeLayout(std::span<const uint8_t>(data, size));
  return 0;
}
