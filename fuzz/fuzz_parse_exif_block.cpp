// libFuzzer target: arbitrary bytes as an embedded EXIF block.
#include "fuzz/reader_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bw::fuzz::ExerciseExifBlock(std::span<const uint8_t>(data, size));
  return 0;
}
