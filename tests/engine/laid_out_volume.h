#pragma once
// A volume image with fake pictures at chosen offsets and filler between,
// and the pictures a scan must give back.
#include <cstring>
#include <vector>

#include "support/fake_jpeg.h"

namespace bw::test {

struct TLaidOutVolume {
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint8_t>> pictures;  // in volume order
};

inline TLaidOutVolume LayOutPictures(size_t volumeSize, const std::vector<size_t>& offsets,
                                     size_t dataSize = 6000) {
  TLaidOutVolume out;
  out.bytes.assign(volumeSize, 0);
  for (size_t i = 0; i < volumeSize; ++i) out.bytes[i] = static_cast<uint8_t>(i * 7 % 251);
  uint32_t seed = 1;
  for (size_t offset : offsets) {
    TFakeJpegRecipe recipe;
    recipe.first = static_cast<TFirstSegment>(seed % 3);  // JFIF, EXIF and XMP starts
    recipe.seed = seed++;
    recipe.dataSize = dataSize;
    std::vector<uint8_t> picture = FakeJpeg(recipe);
    std::memcpy(out.bytes.data() + offset, picture.data(), picture.size());
    out.pictures.push_back(std::move(picture));
  }
  return out;
}

}  // namespace bw::test
