// The carver: what it finds, where carves end, and that the fast carver gives
// exactly the pictures of the plain per-byte walk.
#include <gtest/gtest.h>

#include <random>

#include "engine/carve_log.h"
#include "engine/carver_test_support.h"
#include "engine/deep/wide_start.h"
#include "support/fake_jpeg.h"

namespace bw::test {
namespace {

// A picture of the smallest form the carver accepts: SOI, a JFIF segment that
// holds only its identifier, a start of scan without components, EOI.
std::vector<uint8_t> TinyJfif() {
  return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x07, 'J',  'F', 'I',
          'F',  0x00, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
}

TEST(JpegCarver, FindsEachStartKindAndNotOthers) {
  struct Case {
    const char* name;
    TFirstSegment first;
    bool found;
  } cases[] = {{"JFIF", TFirstSegment::Jfif, true},
               {"EXIF", TFirstSegment::Exif, true},
               {"XMP", TFirstSegment::Xmp, true},
               {"quantisation table first", TFirstSegment::QuantTable, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto picture = FakeJpeg({.first = c.first, .dataSize = 5000, .seed = 7});
    auto volume = Noise(300'000, 3);
    Place(volume, 1234, picture);
    const auto pictures = CompletePictures(FastCarve(volume));
    if (c.found) {
      ASSERT_EQ(pictures.size(), 1u);
      EXPECT_EQ(pictures[0], picture);
    } else {
      EXPECT_TRUE(pictures.empty());
    }
  }
}

TEST(JpegCarver, StartNeedsSoiAndAppMarkerBeforeIdentifier) {
  // The identifier alone, six bytes after a position, is not enough.
  for (const std::vector<uint8_t>& prefix : {std::vector<uint8_t>{0x00, 0xD8, 0xFF, 0xE0},
                                             {0xFF, 0xD9, 0xFF, 0xE0},
                                             {0xFF, 0xD8, 0x00, 0xE0},
                                             {0xFF, 0xD8, 0xFF, 0xE2}}) {
    auto picture = FakeJpeg({.first = TFirstSegment::Jfif, .dataSize = 800, .seed = 2});
    std::copy(prefix.begin(), prefix.end(), picture.begin());
    auto volume = Noise(200'000, 5);
    Place(volume, 999, picture);
    EXPECT_TRUE(CompletePictures(FastCarve(volume)).empty());
  }
}

TEST(JpegCarver, ThumbnailEndMarkerAndRestartsDoNotEndThePicture) {
  const auto picture = FakeJpeg({.first = TFirstSegment::Exif,
                                 .dataSize = 40'000,
                                 .seed = 9,
                                 .thumbnail = true,
                                 .restarts = true});
  auto volume = Noise(200'000, 11);
  Place(volume, 5000, picture);
  const auto pictures = CompletePictures(FastCarve(volume));
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0], picture);
}

TEST(JpegCarver, BackToBackPicturesAreBothCarved) {
  const auto first = FakeJpeg({.first = TFirstSegment::Jfif, .dataSize = 3000, .seed = 1});
  const auto second = FakeJpeg({.first = TFirstSegment::Exif, .dataSize = 3000, .seed = 2});
  auto volume = Noise(200'000, 13);
  Place(volume, 100, first);
  Place(volume, 100 + first.size(), second);
  const auto pictures = CompletePictures(FastCarve(volume));
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0], first);
  EXPECT_EQ(pictures[1], second);
}

TEST(JpegCarver, PicturesAcrossBlockEndsAreCarvedWhole) {
  const auto picture = FakeJpeg({.first = TFirstSegment::Exif, .dataSize = 20'000, .seed = 4});
  // Starts before, at and just after a block end, with the identifier, a
  // segment length, or the image data crossing it.
  for (const long shift :
       {-20'000L, -1000L, -36L, -35L, -12L, -11L, -7L, -6L, -2L, -1L, 0L, 1L, 50L, 51L}) {
    SCOPED_TRACE(shift);
    auto volume = Noise(3 * B, 17);
    const size_t at = static_cast<size_t>(static_cast<long>(B) + shift);
    Place(volume, at, picture);
    const auto pictures = CompletePictures(FastCarve(volume));
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0], picture);
  }
}

TEST(JpegCarver, VolumeEndingInsideAPictureSavesNothing) {
  const auto picture = FakeJpeg({.first = TFirstSegment::Jfif, .dataSize = 5000, .seed = 5});
  for (const size_t cut : {size_t{12}, size_t{30}, size_t{200}, picture.size() - 1}) {
    SCOPED_TRACE(cut);
    auto volume = Noise(B + 1000, 19);
    volume.resize(B + 1000 + cut);
    Place(volume, B + 1000, std::vector<uint8_t>(picture.begin(), picture.begin() + cut));
    const auto carves = FastCarve(volume);
    EXPECT_TRUE(CompletePictures(carves).empty());
  }
}

TEST(JpegCarver, TinyPictureInTheLastBytesIsFound) {
  const auto tiny = TinyJfif();
  auto volume = Noise(2 * B + 300, 23);
  Place(volume, volume.size() - tiny.size(), tiny);
  const auto pictures = CompletePictures(FastCarve(volume));
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0], tiny);
}

TEST(JpegCarver, StaleBytesOfAnEarlierBlockAreNeverScanned) {
  // The last block is short; its buffer held block 0 before. The bytes that
  // would complete the cut picture lie in that stale part.
  const auto picture = FakeJpeg({.first = TFirstSegment::Jfif, .dataSize = 3000, .seed = 6});
  const size_t start = 1000;
  const size_t cut = picture.size() - 2;  // everything but FF D9
  std::vector<uint8_t> volume = Noise(2 * B + start + cut, 29);
  Place(volume, 2 * B + start, std::vector<uint8_t>(picture.begin(), picture.begin() + cut));
  volume[start + cut] = 0xFF;  // what buffer 0 still holds right after the end
  volume[start + cut + 1] = 0xD9;
  EXPECT_TRUE(CompletePictures(FastCarve(volume)).empty());
}

TEST(JpegCarver, BrokenPictureDoesNotSwallowTheNextOne) {
  const auto broken = FakeJpeg({.first = TFirstSegment::Jfif, .dataSize = 3000, .seed = 8});
  const auto whole = FakeJpeg({.first = TFirstSegment::Exif, .dataSize = 3000, .seed = 10});
  auto volume = Noise(200'000, 31);
  // The broken one loses its end: its image data run into the next picture.
  Place(volume, 500, std::vector<uint8_t>(broken.begin(), broken.end() - 2));
  Place(volume, 500 + broken.size() - 2, whole);
  const auto carves = FastCarve(volume);
  const auto pictures = CompletePictures(carves);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0], whole);
  EXPECT_EQ(carves, ReferenceCarve(volume));
}

TEST(JpegCarver, PictureOverTheSizeLimitIsDroppedAndTheSearchGoesOn) {
  const auto big =
      FakeJpeg({.first = TFirstSegment::Jfif, .dataSize = kMaxPictureSize + 10, .seed = 12});
  const auto small = FakeJpeg({.first = TFirstSegment::Exif, .dataSize = 1000, .seed = 14});
  auto volume = Noise(big.size() + 3 * B, 37);
  Place(volume, 77, big);
  Place(volume, 77 + big.size() + 5, small);
  const auto carves = FastCarve(volume, 4 * B);
  const auto pictures = CompletePictures(carves);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0], small);
  EXPECT_EQ(carves, ReferenceCarve(volume));
}

TEST(JpegCarver, SearchResumesRightWhereADroppedCarveStopped) {
  // Image data of 0x55 only: the byte at start + limit takes the picture past
  // the limit; the search goes on two bytes behind it.
  auto header = FakeJpeg({.first = TFirstSegment::Jfif, .dataSize = 0, .seed = 3});
  header.resize(header.size() - 2);
  const size_t start = 1000;
  const size_t crossing = start + kMaxPictureSize;
  struct Case {
    long shift;
    bool found;
  } cases[] = {{-1, true}, {0, true}, {1, false}, {2, true}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    std::vector<uint8_t> volume(crossing + 2 * B, 0x55);
    Place(volume, start, header);
    Place(volume, static_cast<size_t>(static_cast<long>(crossing) + c.shift), TinyJfif());
    const auto carves = FastCarve(volume, 4 * B);
    EXPECT_EQ(CompletePictures(carves).size(), c.found ? 1u : 0u);
    EXPECT_EQ(carves, ReferenceCarve(volume));
  }
}

TEST(JpegCarver, HeaderOverTheLimitIsDroppedAfterTheSegmentThatCrossedIt) {
  std::vector<uint8_t> picture = {0xFF, 0xD8};
  AppendSegment(picture, 0xE0, {'J', 'F', 'I', 'F', 0});
  while (picture.size() <= kMaxPictureSize)
    AppendSegment(picture, 0xFE, std::vector<uint8_t>(65'533, 0x20));
  auto volume = picture;
  const auto tiny = TinyJfif();
  volume.insert(volume.end(), tiny.begin(), tiny.end());
  volume.resize(volume.size() + B, 0);
  const auto carves = FastCarve(volume, 4 * B);
  ASSERT_EQ(CompletePictures(carves).size(), 1u);
  EXPECT_EQ(CompletePictures(carves)[0], tiny);
  EXPECT_EQ(carves, ReferenceCarve(volume));
}

TEST(JpegCarver, PictureOverTheLimitWhenItsImageDataBeginsIsDroppedAtTheirFirstByte) {
  // The start-of-scan segment itself takes the picture past the limit; the
  // walk lets it through, and the first image-data byte that is not part of
  // an end marker must drop the carve however long the data run on.
  struct Case {
    const char* name;
    size_t over;  // bytes past the limit once the start of scan is copied
    std::vector<uint8_t> data;
    bool saved;
  } cases[] = {
      {"a long run without FF, then an end marker", 260, std::vector<uint8_t>(600'000, 0), false},
      {"one byte past, stuffed FF first", 1, {0xFF, 0x00, 0x12}, false},
      {"one byte past, restart marker first", 3, {0xFF, 0xD0, 0x12}, false},
      {"an end marker right away", 2, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> picture = {0xFF, 0xD8};
    AppendSegment(picture, 0xE0, {'J', 'F', 'I', 'F', 0});
    // Comments up to 30,004 bytes below the limit, then the start of scan.
    while (kMaxPictureSize - 30'004 - picture.size() > 65'537)
      AppendSegment(picture, 0xFE, std::vector<uint8_t>(65'533, 0x20));
    AppendSegment(picture, 0xFE,
                  std::vector<uint8_t>(kMaxPictureSize - 30'004 - picture.size() - 4, 0x20));
    ASSERT_EQ(picture.size(), kMaxPictureSize - 30'004);
    AppendSegment(picture, 0xDA, std::vector<uint8_t>(30'000 + c.over, 0x01));
    ASSERT_EQ(picture.size(), kMaxPictureSize + c.over);
    picture.insert(picture.end(), c.data.begin(), c.data.end());
    picture.insert(picture.end(), {0xFF, 0xD9});

    std::vector<uint8_t> volume = picture;
    const auto tiny = TinyJfif();
    volume.insert(volume.end(), tiny.begin(), tiny.end());
    volume.resize(volume.size() + B, 0);

    TMemoryVolume memory(volume);
    TBlockReader reader(memory, 4 * B, {});
    reader.Start();
    TMemoryStream stream;
    TRecordingSink sink;
    std::atomic<bool> abort{false};
    RunPictureLoop(reader, stream, sink, abort);

    const auto pictures = CompletePictures(sink.carves);
    ASSERT_EQ(pictures.size(), c.saved ? 2u : 1u);
    if (c.saved) {
      EXPECT_EQ(pictures[0], picture);
    }
    EXPECT_EQ(pictures.back(), tiny);
    EXPECT_EQ(sink.carves, ReferenceCarve(volume));
    // The picture never outgrew the room set aside for it.
    EXPECT_LE(stream.Bytes().capacity(), kMaxPictureSize + kMaxPeek + 2);
  }
}

TEST(JpegCarver, PictureOfExactlyTheLimitIsKept) {
  // 15,728,640 bytes in all: not more than the limit.
  auto picture = FakeJpeg({.first = TFirstSegment::Jfif, .dataSize = 0, .seed = 15});
  picture.resize(picture.size() - 2);  // the header up to and with the start of scan
  picture.resize(kMaxPictureSize - 2, 0x55);
  picture.insert(picture.end(), {0xFF, 0xD9});
  ASSERT_EQ(picture.size(), kMaxPictureSize);
  auto volume = Noise(picture.size() + B, 41);
  Place(volume, 3, picture);
  const auto pictures = CompletePictures(FastCarve(volume, 4 * B));
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0], picture);
}

TEST(JpegCarver, AbortBeforeTheScanCarvesNothing) {
  auto volume = Noise(300'000, 43);
  Place(volume, 10, FakeJpeg({}));
  TMemoryVolume memory(volume);
  TBlockReader reader(memory, B, {});
  reader.Start();
  TMemoryStream picture;
  TRecordingSink sink;
  std::atomic<bool> abort{true};
  RunPictureLoop(reader, picture, sink, abort);
  EXPECT_TRUE(sink.carves.empty());
}

// Volumes built to trip the fast carver up where it leaves the per-byte walk.
std::vector<uint8_t> AdversarialVolume(uint32_t seed, size_t size) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> volume = Noise(size, seed);
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  size_t at = pick(500);
  while (at + 70'000 < size) {
    TFakeJpegRecipe recipe;
    recipe.first = static_cast<TFirstSegment>(pick(3));
    recipe.dataSize = 10 + pick(30'000);
    recipe.seed = static_cast<uint32_t>(rng());
    recipe.thumbnail = pick(2) == 0;
    recipe.restarts = pick(3) == 0;
    recipe.fillBytes = pick(4) == 0;
    std::vector<uint8_t> picture = FakeJpeg(recipe);
    switch (pick(8)) {
      case 0:  // truncated: no end marker
        picture.resize(picture.size() - 2 - pick(picture.size() / 2));
        break;
      case 1:  // a start inside it, in the image data
        Place(picture, picture.size() - 30 - pick(picture.size() / 3), TinyJfif());
        break;
      case 2:  // a segment length that points far away
        picture[5] = static_cast<uint8_t>(rng());
        break;
      case 3:  // a start 1 or 2 bytes after where this one ends
        picture.resize(picture.size() + 1 + pick(2), 0x00);
        break;
      default:
        break;
    }
    if (at + picture.size() >= size) break;
    Place(volume, at, picture);
    at += picture.size();
    switch (pick(4)) {
      case 0:
        break;  // back to back
      case 1:
        at = (at / kSmallBlock + 1) * kSmallBlock - pick(40);
        break;  // near a block end
      default:
        at += pick(5000);
        break;
    }
  }
  if (pick(2) == 0) {  // the volume ends inside a picture
    const auto last = FakeJpeg({.dataSize = 3000, .seed = seed});
    Place(volume, size - 1500, std::vector<uint8_t>(last.begin(), last.begin() + 1500));
  }
  return volume;
}

TEST(JpegCarver, FastCarverEqualsPerByteWalk) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    const auto volume = AdversarialVolume(seed, 900'000 + seed * 1237);
    const auto expected = ReferenceCarve(volume);
    EXPECT_EQ(FastCarve(volume), expected);
    if (seed % 6 == 0) {  // reads that come back short, read without the reader thread
      EXPECT_EQ(FastCarve(volume, B, false, 70'001), expected);
    }
  }
}

TEST(JpegCarver, FastCarverEqualsPerByteWalkOnDenseStarts) {
  // Only the bytes a start is made of, shuffled: starts everywhere.
  std::mt19937 rng(99);
  const uint8_t alphabet[] = {0xFF, 0xD8, 0xE0, 0xE1, 0xD9, 0xDA, 0x00, 0x07,
                              'J',  'F',  'I',  'F',  'E',  'x',  'i',  'f'};
  for (int round = 0; round < 4; ++round) {
    std::vector<uint8_t> volume(300'000);
    for (auto& b : volume) b = alphabet[rng() % sizeof alphabet];
    for (size_t i = 0; i + 20 < volume.size(); i += 1 + rng() % 64) Place(volume, i, TinyJfif());
    EXPECT_EQ(FastCarve(volume), ReferenceCarve(volume));
  }
}

// The deep scan's records: every carve with its range and ending, every wide
// start outside the carves' header segments, and the carves themselves exactly
// as without them.
TEST(JpegCarver, RecordsCarvesAndWideStartsWithoutChangingTheCarves) {
  const uint8_t wideStart[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43};
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::vector<uint8_t> volume = AdversarialVolume(seed, 700'000 + seed * 977);
    std::mt19937 rng(seed);
    for (int k = 0; k < 40; ++k)  // anywhere: between pictures, inside them, across block ends
      Place(volume, rng() % (volume.size() - 8), {std::begin(wideStart), std::end(wideStart)});
    const auto expected = FastCarve(volume);
    TCarveLog log(true);
    const auto carves = FastCarve(volume, kSmallBlock, true, SIZE_MAX, &log);
    ASSERT_EQ(carves, expected);

    // One record per carve that reached the sink, plus the dropped ones.
    size_t stored = 0;
    uint64_t previousEnd = 0;
    std::vector<std::pair<uint64_t, uint64_t>> headers;  // [start, first image-data byte)
    for (const TCarveRecord& r : log.Carves()) {
      ASSERT_GE(r.start, previousEnd);
      ASSERT_LE(r.end, volume.size());
      previousEnd = r.end;
      if (r.outcome == TCarveOutcome::Dropped) continue;
      ASSERT_LT(stored, carves.size());
      const TCarve& c = carves[stored++];
      EXPECT_EQ(c.complete, r.outcome == TCarveOutcome::Complete);
      if (c.complete) {
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(),
                               volume.begin() + static_cast<std::ptrdiff_t>(r.start),
                               volume.begin() + static_cast<std::ptrdiff_t>(r.end)));
      }
      // Header segments, as far as the carve walked them by their lengths.
      uint64_t at = r.start + 2;
      while (at + 4 <= r.end) {
        const uint8_t code = volume[at + 1];
        if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD9)) {
          at += 2;
          continue;
        }
        at += 2 + ((uint64_t{volume[at + 2]} << 8) | volume[at + 3]);
        if (code == 0xDA) break;
      }
      headers.emplace_back(r.start, std::min<uint64_t>(at, r.end));
    }
    EXPECT_EQ(stored, carves.size());

    const std::vector<uint64_t>& recorded = log.WideStarts();
    EXPECT_TRUE(std::is_sorted(recorded.begin(), recorded.end()));
    EXPECT_EQ(std::adjacent_find(recorded.begin(), recorded.end()), recorded.end());
    // A carve that the volume's end cut short ends the search.
    uint64_t searched = volume.size();
    if (!log.Carves().empty() && log.Carves().back().outcome == TCarveOutcome::Ended)
      searched = log.Carves().back().start;
    size_t expectedCount = 0;
    for (uint64_t p = 0; p + kWideStartSpan <= searched; ++p) {
      if (!IsWideStart(volume.data() + p, kWideStartSpan)) continue;
      const bool inHeader = std::any_of(headers.begin(), headers.end(), [p](const auto& h) {
        return p >= h.first && p < h.second;
      });
      const bool found = std::binary_search(recorded.begin(), recorded.end(), p);
      if (!inHeader) {
        EXPECT_TRUE(found) << p;
        ++expectedCount;
      }
    }
    for (uint64_t p : recorded) EXPECT_TRUE(IsWideStart(volume.data() + p, kWideStartSpan)) << p;
    EXPECT_LE(recorded.size(), expectedCount);
  }
}

}  // namespace
}  // namespace bw::test
