/*
 * Turns a recipe into a JPEG byte stream. EncodeImage checks the recipe's ranges, makes RGB pixels
 * from the seed with MakePixels or MakeTexturedPixels, and passes them to EncodePixels.
 * EncodePixels checks the pixel count and calls CompressRgb. CompressRgb drives libjpeg with an
 * error handler that longjmps back, so a libjpeg failure returns false with a message that
 * EncodePixels rethrows. EncodeSharedTopHalf encodes two pixel sets that share their top half,
 * using one recipe for both.
 */
#include "testgen/image_encoder.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "testgen/seeded_random.h"
#include "testgen/textured_pixels.h"

namespace bw::testgen {

namespace {

// pub must stay the first member, because ExitWithJump casts libjpeg's error pointer back to the
// whole struct.
struct TErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which ends the process. It formats the message into the
// struct and jumps back to the setjmp in CompressRgb, so it never returns.
void ExitWithJump(j_common_ptr info) {
  auto* errors = reinterpret_cast<TErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Drops warnings and trace messages, so nothing is printed.
void StayQuiet(j_common_ptr, int) {}

// Kept free of C++ objects with destructors: libjpeg's errors leave it by
// longjmp. On success *out holds a malloc'ed buffer the caller frees.
bool CompressRgb(const uint8_t* pixels, const TImageRecipe& recipe, unsigned char** out,
                 unsigned long* outSize, char* message) {
  jpeg_compress_struct info;
  TErrorManager errors;
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ExitWithJump;
  errors.pub.emit_message = StayQuiet;
  errors.message[0] = '\0';
  // A nonzero return means ExitWithJump jumped back here, so the compressor is destroyed and the
  // message is copied out.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
    return false;
  }
  jpeg_create_compress(&info);
  // libjpeg allocates and grows *out itself and sets *outSize when compression finishes.
  jpeg_mem_dest(&info, out, outSize);
  info.image_width = static_cast<JDIMENSION>(recipe.width);
  info.image_height = static_cast<JDIMENSION>(recipe.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults are derived from in_color_space and input_components, so those must be set first;
  // the lines below then override them.
  jpeg_set_defaults(&info);
  // The input stays three-component RGB; libjpeg converts it to one brightness component while
  // compressing.
  if (recipe.greyscale) jpeg_set_colorspace(&info, JCS_GRAYSCALE);
  jpeg_set_quality(&info, recipe.quality, TRUE);
  info.write_JFIF_header = FALSE;  // our own writer puts the application segments in
  info.write_Adobe_marker = FALSE;
  info.restart_interval = static_cast<unsigned int>(recipe.restartInterval);
  if (recipe.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Bytes per packed RGB row; for example, 320 pixels give 960.
  const size_t stride = static_cast<size_t>(recipe.width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<uint8_t> MakePixels(int width, int height, uint64_t seed) {
  TSeededRandom random(seed);
  // Three draws from the seed fix the look of the whole picture: the wave phase, the number of
  // waves, and the noise amplitude (at least 6).
  const double phase = static_cast<double>(random.Below(1000)) / 100.0;
  const double waves = 2.0 + static_cast<double>(random.Below(6));
  const int noise = 6 + static_cast<int>(random.Below(16));  // ± amplitude
  std::vector<int> column(static_cast<size_t>(width) * 3), row(static_cast<size_t>(height) * 3);
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 3; ++c)
      column[static_cast<size_t>(x) * 3 + c] = static_cast<int>(
          70.0 * std::sin(phase + c + waves * 6.283 * x / width) + 60.0 * x / width);
  for (int y = 0; y < height; ++y)
    for (int c = 0; c < 3; ++c)
      row[static_cast<size_t>(y) * 3 + c] = static_cast<int>(
          50.0 * std::cos(phase * c + waves * 3.1 * y / height) + 70.0 * y / height);

  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // One 64-bit draw per pixel supplies all three jitters, taking 16 bits per channel.
      uint64_t bits = random.Next();
      for (int c = 0; c < 3; ++c, bits >>= 16) {
        // This gives -noise..noise; for example, with noise 10, bits % 21 == 3 gives a jitter of
        // -7.
        const int jitter = static_cast<int>(bits % (2 * noise + 1)) - noise;
        const int value = 60 + column[static_cast<size_t>(x) * 3 + c] +
                          row[static_cast<size_t>(y) * 3 + c] + jitter;
        pixels[i++] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
      }
    }
  }
  return pixels;
}

// The 20000 bound keeps width*height*3 at most 1.2e9 bytes.
std::vector<uint8_t> EncodeImage(const TImageRecipe& recipe) {
  if (recipe.width < 1 || recipe.height < 1 || recipe.width > 20000 || recipe.height > 20000)
    throw std::invalid_argument("picture size must be 1..20000 pixels each way, got " +
                                std::to_string(recipe.width) + "x" + std::to_string(recipe.height));
  if (recipe.quality < 1 || recipe.quality > 100)
    throw std::invalid_argument("quality must be 1..100, got " + std::to_string(recipe.quality));
  if (recipe.restartInterval < 0 || recipe.restartInterval > 65535)
    throw std::invalid_argument("restart interval must be 0..65535, got " +
                                std::to_string(recipe.restartInterval));

  return EncodePixels(recipe.fineTexture
                          ? MakeTexturedPixels(recipe.width, recipe.height, recipe.seed)
                          : MakePixels(recipe.width, recipe.height, recipe.seed),
                      recipe);
}

std::vector<uint8_t> EncodePixels(const std::vector<uint8_t>& pixels, const TImageRecipe& recipe) {
  if (pixels.size() != static_cast<size_t>(recipe.width) * static_cast<size_t>(recipe.height) * 3)
    throw std::invalid_argument("the pixels do not match the recipe's size");
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool ok = CompressRgb(pixels.data(), recipe, &buffer, &size, message);
  std::vector<uint8_t> result;
  // buffer stays null if libjpeg failed before allocating it; std::free(nullptr) does nothing, so
  // the free below serves both paths.
  if (ok && buffer) result.assign(buffer, buffer + size);
  std::free(buffer);
  if (!ok)
    throw std::runtime_error(std::string("libjpeg could not compress the picture: ") + message);
  return result;
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> EncodeSharedTopHalf(int width, int height,
                                                                          int restartInterval,
                                                                          uint64_t seed) {
  const std::vector<uint8_t> pixelsA = MakeTexturedPixels(width, height, seed);
  const std::vector<uint8_t> other = MakeTexturedPixels(width, height, seed + 1);
  std::vector<uint8_t> pixelsB = pixelsA;
  const size_t half = pixelsB.size() / 2;
  std::copy(other.begin() + static_cast<std::ptrdiff_t>(half), other.end(),
            pixelsB.begin() + static_cast<std::ptrdiff_t>(half));
  TImageRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.quality = 85;
  recipe.restartInterval = restartInterval;
  // Inserts a five-byte COM segment (FF FE, length 3, one letter) after FF D8. Both comments are
  // the same length, so everything behind them lies at the same offsets in both streams.
  auto withComment = [](std::vector<uint8_t> jpeg, uint8_t letter) {
    const uint8_t comment[] = {0xFF, 0xFE, 0x00, 0x03, letter};
    jpeg.insert(jpeg.begin() + 2, std::begin(comment), std::end(comment));
    return jpeg;
  };
  return {withComment(EncodePixels(pixelsA, recipe), 'A'),
          withComment(EncodePixels(pixelsB, recipe), 'B')};
}

}  // namespace bw::testgen
