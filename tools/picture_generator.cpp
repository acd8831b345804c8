/*
 * Builds a test JPEG byte stream from a freshly encoded image, with chosen application segments
 * placed between its start marker and its tables. MakePicture writes the SOI marker first. It then
 * adds each requested segment kind in list order, then any raw segments byte for byte, then the
 * encoder's stream from its third byte on. CameraPicture returns a spec holding a JFIF segment
 * followed by an Exif one.
 */
#include "tools/picture_generator.h"

#include "tools/image_encoder.h"
#include "tools/jpeg_segments.h"

namespace bw::testgen {

std::vector<uint8_t> MakePicture(const TPictureSpec& spec) {
  const std::vector<uint8_t> image = EncodeImage(TImageSpec{
      spec.width, spec.height, spec.quality, spec.progressive, spec.restartInterval, spec.seed});

  std::vector<uint8_t> picture{0xFF, 0xD8};
  for (TSegmentKind kind : spec.segments) {
    std::vector<uint8_t> segment;
    switch (kind) {
      case TSegmentKind::Jfif:
        segment = MakeSegment(0xE0, MakeJfifPayload());
        break;
      case TSegmentKind::Exif: {
        TExifSpec exif = spec.exif;
        // The Exif dimensions fall back to the image size only when both are zero; if just one is
        // set, the other stays zero.
        if (!exif.pixelWidth && !exif.pixelHeight) {
          exif.pixelWidth = static_cast<uint32_t>(spec.width);
          exif.pixelHeight = static_cast<uint32_t>(spec.height);
        }
        segment = MakeSegment(0xE1, MakeExifBlock(exif));
        break;
      }
      case TSegmentKind::Xmp:
        segment = MakeSegment(0xE1, MakeXmpPayload(spec.xmpCreatorTool, spec.xmpCreateDate));
        break;
      case TSegmentKind::Icc:
        segment = MakeSegment(0xE2, MakeIccPayload());
        break;
    }
    picture.insert(picture.end(), segment.begin(), segment.end());
  }
  for (const std::vector<uint8_t>& segment : spec.rawSegments)
    picture.insert(picture.end(), segment.begin(), segment.end());
  // libjpeg's stream without its own SOI: tables, scans, EOI.
  picture.insert(picture.end(), image.begin() + 2, image.end());
  return picture;
}

TPictureSpec CameraPicture(const TExifSpec& exif, uint64_t seed) {
  TPictureSpec spec;
  spec.seed = seed;
  spec.segments = {TSegmentKind::Jfif, TSegmentKind::Exif};
  spec.exif = exif;
  return spec;
}

}  // namespace bw::testgen
