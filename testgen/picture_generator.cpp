/*
 * Assembles a whole JPEG file from a recipe. EncodeImage makes libjpeg's stream. MakePicture then
 * writes FF D8, the segments listed in recipe.segments in order, and recipe.rawSegments as given,
 * followed by libjpeg's stream with its own FF D8 removed. CameraPicture only fills in a recipe
 * for MakePicture.
 */
#include "testgen/picture_generator.h"

#include "testgen/image_encoder.h"
#include "testgen/jpeg_segments.h"

namespace bw::testgen {

std::vector<uint8_t> MakePicture(const TPictureRecipe& recipe) {
  // The initializer follows TImageRecipe's field order, and greyscale keeps its default of off.
  const std::vector<uint8_t> image =
      EncodeImage(TImageRecipe{recipe.width, recipe.height, recipe.quality, recipe.progressive,
                               recipe.restartInterval, recipe.seed, recipe.fineTexture});

  std::vector<uint8_t> picture{0xFF, 0xD8};
  for (TSegmentKind kind : recipe.segments) {
    std::vector<uint8_t> segment;
    switch (kind) {
      case TSegmentKind::Jfif:
        segment = MakeSegment(0xE0, MakeJfifPayload());
        break;
      case TSegmentKind::Exif: {
        TExifRecipe exif = recipe.exif;
        // An EXIF recipe with neither pixel size set takes the picture's real size. If either one
        // is set, both are kept as given.
        if (!exif.pixelWidth && !exif.pixelHeight) {
          exif.pixelWidth = static_cast<uint32_t>(recipe.width);
          exif.pixelHeight = static_cast<uint32_t>(recipe.height);
        }
        segment = MakeSegment(0xE1, MakeExifBlock(exif));
        break;
      }
      case TSegmentKind::Xmp:
        segment = MakeSegment(0xE1, MakeXmpPayload(recipe.xmpCreatorTool, recipe.xmpCreateDate));
        break;
      case TSegmentKind::Icc:
        segment = MakeSegment(0xE2, MakeIccPayload());
        break;
    }
    picture.insert(picture.end(), segment.begin(), segment.end());
  }
  // Raw segments go in unchecked, so a wrong length reaches the file as written.
  for (const std::vector<uint8_t>& segment : recipe.rawSegments)
    picture.insert(picture.end(), segment.begin(), segment.end());
  // libjpeg's stream without its own SOI: tables, scans, EOI.
  picture.insert(picture.end(), image.begin() + 2, image.end());
  return picture;
}

TPictureRecipe CameraPicture(const TExifRecipe& exif, uint64_t seed) {
  TPictureRecipe recipe;
  recipe.seed = seed;
  recipe.segments = {TSegmentKind::Jfif, TSegmentKind::Exif};
  recipe.exif = exif;
  return recipe;
}

}  // namespace bw::testgen
