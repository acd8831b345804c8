// libFuzzer target: arbitrary bytes as a carved picture.
#include "fuzz/reader_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bw::fuzz::ExercisePicture(std::span<const uint8_t>(data, size));
  return 0;
}
