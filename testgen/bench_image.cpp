/*
 * Builds a large benchmark disk image by scattering copies of a small pool of generated JPEG
 * pictures through filler, and returns where each copy landed. MakePool renders the pictures once.
 * MakeBenchImage then moves a cursor through the image: it picks a picture and a gap, bends the
 * start so pictures straddle block ends, and hands the filler and then the picture bytes to
 * TImageWriter. The writer buffers everything and passes filler through RemovePictureStarts before
 * picture bytes or a flush follow it. ParseByteSize turns size arguments into bytes.
 */
#include "testgen/bench_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "testgen/picture_generator.h"
#include "testgen/random_filler.h"
#include "testgen/seeded_random.h"
#include "testgen/sha256.h"

namespace bw::testgen {

namespace {

// One rendered pool picture with its hash and the EXIF values the manifest reports. The strings
// stay empty for pictures without an EXIF segment.
struct TPoolPicture {
  std::vector<uint8_t> bytes;
  std::string sha256, maker, software, date;
};

const char* const kMakers[] = {"Kestrel Optics", "Brightfield", "Orrin Mobile", "Vantor Imaging"};
const char* const kSoftware[] = {"PixelForge 3.2", "Lumen Studio 11.0", "Orrin Camera 2.1"};

std::vector<TPoolPicture> MakePool(int count, uint64_t seed) {
  // The seed is mixed with a fixed constant, so the pool is not drawn from the same seed that
  // MakeBenchImage uses for the layout.
  TSeededRandom random(seed ^ 0x5EEDF00Dull);
  std::vector<TPoolPicture> pool;
  for (int i = 0; i < count; ++i) {
    TPictureRecipe recipe;
    recipe.seed = random.Next();
    // Mostly 0.1 to 1.5 MB, a few up to about 3 MB, as phones and cameras write.
    const int scale = random.Below(8) == 0 ? 3 : 1 + static_cast<int>(random.Below(2));
    // With scale 1 the width is 640 plus a random extra; with scale 3 it is 1920 plus that extra.
    recipe.width = 640 * scale + static_cast<int>(random.Below(400));
    recipe.height = 480 * scale + static_cast<int>(random.Below(300));
    recipe.quality = 80 + static_cast<int>(random.Below(16));
    // Features cycle with the index, so a pool of 40 always holds progressive and restart-interval
    // pictures in the same places for any seed.
    recipe.progressive = i % 7 == 3;
    recipe.restartInterval = i % 5 == 2 ? 8 : 0;
    TExifRecipe& exif = recipe.exif;
    exif.bigEndian = random.Below(2) == 1;
    exif.thumbnail = true;
    exif.thumbnailSeed = recipe.seed + 1;
    exif.gps = i % 3 == 0;
    exif.makerNote = i % 4 == 1;
    exif.interop = i % 2 == 0;
    exif.make = kMakers[random.Below(4)];
    exif.software =
        i % 3 == 2 ? std::optional<std::string>(kSoftware[random.Below(3)]) : std::nullopt;
    // The day is kept within 1 to 28, so every month gets a valid date.
    char date[64];  // room for six ints of any value
    std::snprintf(date, sizeof date, "%04d:%02d:%02d %02d:%02d:%02d",
                  2015 + static_cast<int>(random.Below(10)), 1 + static_cast<int>(random.Below(12)),
                  1 + static_cast<int>(random.Below(28)), static_cast<int>(random.Below(24)),
                  static_cast<int>(random.Below(60)), static_cast<int>(random.Below(60)));
    exif.dateTimeOriginal = date;
    // Every sixth picture (index 0, 6, 12, …) gets only a JFIF segment and no EXIF data.
    switch (i % 6) {
      case 0:
        recipe.segments = {TSegmentKind::Jfif};
        break;
      case 1:
        recipe.segments = {TSegmentKind::Exif};
        break;
      case 2:
        recipe.segments = {TSegmentKind::Jfif, TSegmentKind::Exif};
        break;
      case 3:
        recipe.segments = {TSegmentKind::Xmp, TSegmentKind::Exif};
        break;
      case 4:
        recipe.segments = {TSegmentKind::Exif, TSegmentKind::Icc, TSegmentKind::Xmp};
        break;
      default:
        recipe.segments = {TSegmentKind::Jfif, TSegmentKind::Icc, TSegmentKind::Exif};
        break;
    }
    TPoolPicture picture;
    picture.bytes = MakePicture(recipe);
    picture.sha256 = Sha256Hex(picture.bytes.data(), picture.bytes.size());
    // Matches the i % 6 == 0 JFIF-only case above. Those pictures carry no EXIF, so their manifest
    // fields stay empty, and a picture without Software gets an empty string.
    if (i % 6 != 0) {
      picture.maker = *exif.make;
      picture.software = exif.software.value_or("");
      picture.date = date;
    }
    pool.push_back(std::move(picture));
  }
  return pool;
}

// Streams the image out through one large buffer.
class TImageWriter {
 public:
  // lstat does not follow a symlink, so a link or device at the path is refused before open could
  // truncate its target.
  TImageWriter(const std::string& path) : Path(path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      throw std::runtime_error(
          path + " exists and is not a regular file; the image is written only to a file");
    Fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    Buffer.reserve(kBufferSize);
  }
  ~TImageWriter() {
    if (Fd >= 0) close(Fd);
  }
  TImageWriter(const TImageWriter&) = delete;
  TImageWriter& operator=(const TImageWriter&) = delete;

  // Appends `size` filler bytes in chunks that each fill at most the buffer's free room. Each
  // chunk is either all zeros or all random. The filler is not scrubbed here; that happens when
  // picture bytes or a flush follow.
  void Filler(TSeededRandom& random, uint64_t size) {
    while (size) {
      if (Buffer.size() == kBufferSize) Flush();
      const size_t part =
          static_cast<size_t>(std::min<uint64_t>(size, kBufferSize - Buffer.size()));
      const size_t at = Buffer.size();
      Buffer.resize(at + part);
      // A run of zeros now and then, as unused areas of real volumes hold.
      if (random.Below(3) == 0)
        std::memset(Buffer.data() + at, 0, part);
      else
        random.Fill(Buffer.data() + at, part);
      size -= part;
    }
  }

  // Appends a picture's bytes. Setting Cleaned past them marks them as already looked at, so the
  // picture itself is never altered by RemovePictureStarts.
  void Bytes(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      if (Buffer.size() == kBufferSize) Flush();
      const size_t part = std::min(bytes.size() - done, kBufferSize - Buffer.size());
      // Random filler in front must not form a start together with these bytes:
      // clean the buffer's random part before picture bytes join it.
      CleanPending();
      Buffer.insert(Buffer.end(), bytes.begin() + static_cast<std::ptrdiff_t>(done),
                    bytes.begin() + static_cast<std::ptrdiff_t>(done + part));
      Cleaned = Buffer.size();
      done += part;
    }
  }

  // Must be called for the image to be complete: it writes even the three held-back bytes. Fd is
  // set to -1 on both paths so that the destructor never closes it twice.
  void Finish() {
    Flush(true);
    if (close(Fd) != 0) {
      Fd = -1;
      throw std::runtime_error("cannot write " + Path + ": " + std::strerror(errno));
    }
    Fd = -1;
  }

 private:
  // 64 MiB, that is 67,108,864 bytes.
  static constexpr size_t kBufferSize = 64u << 20;

  void CleanPending() {
    if (Buffer.size() > Cleaned)
      RemovePictureStarts(Buffer.data() + Cleaned, Buffer.size() - Cleaned);
    Cleaned = Buffer.size();
  }

  void Flush(bool last = false) {
    // Keep three bytes back so that a start split across two flushes is seen.
    CleanPending();
    // Three bytes are held back because the start pattern the header names is four bytes long:
    // three held bytes plus the next byte can still form one.
    const size_t keep = last ? 0 : std::min<size_t>(3, Buffer.size());
    const size_t out = Buffer.size() - keep;
    size_t done = 0;
    while (done < out) {
      const ssize_t put = write(Fd, Buffer.data() + done, out - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw std::runtime_error("cannot write " + Path + ": " + std::strerror(errno));
      done += static_cast<size_t>(put);
    }
    Buffer.erase(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(out));
    Cleaned = 0;  // the kept bytes are looked at again with what follows them
  }

  std::string Path;
  int Fd = -1;
  std::vector<uint8_t> Buffer;
  // Buffer[0, Cleaned) has already passed RemovePictureStarts or is picture data. Bytes beyond it
  // are filler still to be scrubbed.
  size_t Cleaned = 0;
};

}  // namespace

std::vector<TManifestEntry> MakeBenchImage(const std::string& imagePath,
                                           const TBenchImageRecipe& recipe) {
  if (recipe.poolSize < 1 || recipe.blockSize < 1)
    throw std::invalid_argument("the bench image needs at least one pool picture and a block size");
  const std::vector<TPoolPicture> pool = MakePool(recipe.poolSize, recipe.seed);
  uint64_t poolBytes = 0;
  for (const TPoolPicture& p : pool) poolBytes += p.bytes.size();
  // The pool is never empty here, thanks to the poolSize check above. For example, 40 pictures
  // totalling 32,000,000 bytes give a mean of 800,000 and a mean gap of 7,200,000.
  const uint64_t meanPicture = poolBytes / pool.size();
  // Pictures take about a tenth: the gaps average nine pictures.
  const uint64_t meanGap = meanPicture * 9;

  TSeededRandom random(recipe.seed);
  TImageWriter writer(imagePath);
  std::vector<TManifestEntry> placed;
  uint64_t cursor = 0;
  for (;;) {
    // Pictures are drawn with replacement, so one pool picture can appear at many offsets.
    const size_t index = static_cast<size_t>(random.Below(pool.size()));
    const TPoolPicture& picture = pool[index];
    const uint64_t length = picture.bytes.size();
    // Now and then back to back with the one before.
    uint64_t start = cursor + (random.Below(20) == 0 ? 0 : random.Below(2 * meanGap));
    // This is the first block boundary after the cursor, so it always exceeds the cursor. With a
    // 52,428,800-byte block and a cursor at 60,000,000, it is 104,857,600.
    const uint64_t blockEnd = (cursor / recipe.blockSize + 1) * recipe.blockSize;
    // A picture ending exactly at blockEnd is left alone. No straddle is forced past the image's
    // last block boundary.
    if (start + length > blockEnd && blockEnd < recipe.size) {
      // Across the block end; at every fourth end only a few bytes
      // before it, so that the start or the identifier itself is split.
      const uint64_t room = std::min(length - 1, blockEnd - cursor);
      // The block number of the end picks the case: ends 1, 5, 9 and so on get a start at most 35
      // bytes before the boundary.
      const bool split = blockEnd / recipe.blockSize % 4 == 1;
      const uint64_t before = 1 + random.Below(split ? std::min<uint64_t>(room, 35) : room);
      start = blockEnd - before;
    }
    // The first picture that would run past the image end stops placement, so the list stays in
    // offset order and never overruns.
    if (start + length > recipe.size) break;
    writer.Filler(random, start - cursor);
    writer.Bytes(picture.bytes);
    placed.push_back(TManifestEntry{start, length, picture.sha256, "pool-" + std::to_string(index),
                                    picture.maker, picture.software, picture.date});
    cursor = start + length;
  }
  // The tail after the last picture is filler up to the exact image size, then Finish writes
  // everything out.
  writer.Filler(random, recipe.size - cursor);
  writer.Finish();
  return placed;
}

uint64_t ParseByteSize(const std::string& text) {
  size_t used = 0;
  uint64_t value = 0;
  // Only a leading digit is accepted, so signs, spaces and an empty string are rejected before
  // stoull sees them.
  if (text.empty() || text[0] < '0' || text[0] > '9')  // stoull would take "-1" and " 1"
    throw std::invalid_argument("not a size: \"" + text + "\" (use e.g. 2G, 512M, 100K or bytes)");
  try {
    value = std::stoull(text, &used);
  } catch (const std::logic_error&) {
    throw std::invalid_argument("not a size: \"" + text + "\" (use e.g. 2G, 512M, 100K or bytes)");
  }
  const std::string unit = text.substr(used);
  int shift = 0;
  // Suffixes are case-sensitive apart from K. "2G" gives 2 << 30 = 2,147,483,648. "1.5G" stops at
  // 1 and leaves ".5G", which is rejected.
  if (unit == "K" || unit == "k" || unit == "KiB")
    shift = 10;
  else if (unit == "M" || unit == "MiB")
    shift = 20;
  else if (unit == "G" || unit == "GiB")
    shift = 30;
  else if (!unit.empty())
    throw std::invalid_argument("not a size: \"" + text + "\" (use e.g. 2G, 512M, 100K or bytes)");
  // The check is against shifting out high bits. For G any value above UINT64_MAX >> 30 is
  // refused.
  if (shift && value > (UINT64_MAX >> shift))
    throw std::invalid_argument("size too large: " + text);
  return value << shift;
}

}  // namespace bw::testgen
