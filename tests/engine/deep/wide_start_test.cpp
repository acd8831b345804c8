// The wide start test, the header chain check and the film rules decide which
// extra carves the deep scan may save: every kind of first segment must pass,
// damaged headers and video frames must not.

#include "engine/deep/wide_start.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/deep/film_frames.h"
#include "engine/deep/jpeg_probe.h"
#include "engine/deep/segment_chain.h"
#include "testgen/fragmented_card.h"
#include "testgen/picture_generator.h"
#include "testgen/wide_start_pictures.h"

namespace bw {
namespace {

using Bytes = std::vector<uint8_t>;
using testgen::TFirstSegment;

// The default 320 x 240 is the size FirstSegments checks the frame header against.
testgen::TPictureRecipe Recipe(int width = 320, int height = 240, uint64_t seed = 4) {
  testgen::TPictureRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.seed = seed;
  return recipe;
}

// Every byte value is tried, so the accepted list must equal the expected one exactly and in
// ascending order: 0xC0..0xCF without 0xC8 and 0xCC, then 0xDB, 0xDD, 0xE0..0xEF and 0xFE.
TEST(WideStart, MarkersThatMayOpenAPicture) {
  std::vector<int> accepted;
  for (int m = 0; m < 256; ++m)
    if (CanBeginPicture(static_cast<uint8_t>(m))) accepted.push_back(m);
  std::vector<int> expected;
  for (int m = 0xC0; m <= 0xCF; ++m)
    if (m != 0xC8 && m != 0xCC) expected.push_back(m);  // SOFn and DHT
  expected.push_back(0xDB);
  expected.push_back(0xDD);
  for (int m = 0xE0; m <= 0xEF; ++m) expected.push_back(m);
  expected.push_back(0xFE);
  EXPECT_EQ(accepted, expected);

  // IsWideStart needs all four bytes: FF D8 FF plus an accepted marker. Three bytes are refused,
  // and so is a scan marker straight after the picture start.
  const uint8_t start[] = {0xFF, 0xD8, 0xFF, 0xDB};
  EXPECT_TRUE(IsWideStart(start, 4));
  EXPECT_FALSE(IsWideStart(start, 3));
  const uint8_t scan[] = {0xFF, 0xD8, 0xFF, 0xDA};
  EXPECT_FALSE(IsWideStart(scan, 4));
}

TEST(WideStart, SearchFindsExactlyThePositionsThatPass) {
  Bytes bytes(5000);
  // The hashed filler may hold chance matches of its own, so the search is compared with a
  // brute-force reference rather than with the placed list alone.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  const std::vector<std::pair<size_t, uint8_t>> placed{
      {0, 0xE0}, {100, 0xDB}, {104, 0xFE}, {2000, 0xDA}, {2500, 0xC4}, {4992, 0xED}, {4997, 0xE1}};
  for (auto [at, marker] : placed) {
    const uint8_t start[] = {0xFF, 0xD8, 0xFF, marker};
    // Clamping to the bytes left keeps the copy inside the buffer for the start placed at 4997;
    // the start at 4992 ends exactly on the last byte.
    std::copy(start, start + std::min<size_t>(4, bytes.size() - at), bytes.begin() + at);
  }
  std::vector<uint64_t> reference;
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (IsWideStart(&bytes[i], 4)) reference.push_back(1000 + i);
  std::vector<uint64_t> found;
  FindWideStarts(bytes, 1000, found);
  EXPECT_EQ(found, reference);
  for (uint64_t at : {1000u, 1100u, 1104u, 3500u, 5992u})
    EXPECT_TRUE(std::count(found.begin(), found.end(), at));
  EXPECT_FALSE(std::count(found.begin(), found.end(), 3000u));  // start of scan
  EXPECT_FALSE(std::count(found.begin(), found.end(), 5997u));  // only three bytes left
}

class FirstSegments : public ::testing::TestWithParam<TFirstSegment> {};

// Each kind of first segment must still give a well-formed chain that starts at offset 2, right
// after FF D8, and ends with the scan header, and ProbeJpeg must accept the picture.
TEST_P(FirstSegments, PicturesAreWellFormedAndDecode) {
  const Bytes picture = testgen::MakeWideStartPicture(GetParam(), Recipe());
  ASSERT_TRUE(IsWideStart(picture.data(), picture.size()));
  const TSegmentChain chain = CheckSegmentChain(picture);
  ASSERT_EQ(chain.status, TChainStatus::WellFormed) << chain.problem;
  // Indexed by the parameter's enum value, so this order must follow the values of Dqt, Dht, Com,
  // App2Icc, App13 and App14.
  const uint8_t expected[] = {0xDB, 0xC4, 0xFE, 0xE2, 0xED, 0xEE};
  EXPECT_EQ(chain.segments.front().marker, expected[static_cast<int>(GetParam())]);
  EXPECT_EQ(chain.segments.front().offset, 2u);
  EXPECT_EQ(chain.segments.back().marker, 0xDA);
  EXPECT_EQ(chain.imageDataOffset, testgen::ImageDataStart(picture));
  EXPECT_EQ(chain.frame.width, 320);
  EXPECT_EQ(chain.frame.height, 240);
  EXPECT_EQ(chain.frame.components.size(), 3u);
  EXPECT_TRUE(chain.huffmanTables);
  EXPECT_FALSE(LacksHuffmanTables(chain));
  EXPECT_TRUE(ProbeJpeg(SplitIntoUnits(picture, 0, 0, 4096)).Valid());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FirstSegments,
                         ::testing::Values(TFirstSegment::Dqt, TFirstSegment::Dht,
                                           TFirstSegment::Com, TFirstSegment::App2Icc,
                                           TFirstSegment::App13, TFirstSegment::App14),
                         [](const auto& info) {
                           return std::string(testgen::FirstSegmentName(info.param));
                         });

// Offset of the first segment with `marker`.
size_t SegmentAt(const Bytes& jpeg, uint8_t marker) {
  // Segment offsets point at the FF of each marker, so offset + 2 is the length field and offset +
  // 4 the first byte after it, as the cases below rely on.
  for (const TSegmentSpan& s : CheckSegmentChain(jpeg).segments)
    if (s.marker == marker) return s.offset;
  // A missing segment is recorded as a failure, but 0 is returned so the remaining cases still
  // run.
  ADD_FAILURE() << "no segment " << int(marker);
  return 0;
}

TEST(SegmentChain, DamagedHeadersAreRefusedOrAskForMoreBytes) {
  const Bytes good = testgen::MakeWideStartPicture(TFirstSegment::Dqt, Recipe());
  const size_t dqt = SegmentAt(good, 0xDB), sof = SegmentAt(good, 0xC0),
               dht = SegmentAt(good, 0xC4), sos = SegmentAt(good, 0xDA);
  auto changed = [&](size_t at, std::initializer_list<uint8_t> with) {
    Bytes b = good;
    std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  auto swapped = [&](size_t a, size_t b) {  // the segment at b moved in front of the one at a
    // Moves the whole segment at b, its marker plus its counted length, in front of the one at a;
    // a must lie before b. A length field of 0x0011 moves 19 bytes.
    const size_t length = 2 + (good[b + 2] << 8 | good[b + 3]);
    Bytes out(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(a));
    out.insert(out.end(), good.begin() + static_cast<std::ptrdiff_t>(b),
               good.begin() + static_cast<std::ptrdiff_t>(b + length));
    out.insert(out.end(), good.begin() + static_cast<std::ptrdiff_t>(a),
               good.begin() + static_cast<std::ptrdiff_t>(b));
    out.insert(out.end(), good.begin() + static_cast<std::ptrdiff_t>(b + length), good.end());
    return out;
  };
  struct TCase {
    const char* name;
    Bytes bytes;
    TChainStatus status;
  };
  // In the frame header, sof + 4 is the precision, + 5 the height, + 9 the component count and +
  // 11 the first component's sampling. The bytes dqt + 4 and dht + 4 hold the table id and the
  // class. With three components, sos + 5 is the first component id and sos + 12 the spectral end.
  const std::vector<TCase> cases{
      {"no FF D8", changed(1, {0xD9}), TChainStatus::Malformed},
      {"length 1", changed(dqt + 2, {0x00, 0x01}), TChainStatus::Malformed},
      {"not FF", changed(sof, {0x7F}), TChainStatus::Malformed},
      {"end marker in the header", changed(sof + 1, {0xD9}), TChainStatus::Malformed},
      {"restart marker in the header", changed(sof + 1, {0xD3}), TChainStatus::Malformed},
      {"reserved marker", changed(sof + 1, {0x02}), TChainStatus::Malformed},
      {"precision 7", changed(sof + 4, {7}), TChainStatus::Malformed},
      {"height 0", changed(sof + 5, {0, 0}), TChainStatus::Malformed},
      {"five components", changed(sof + 9, {5}), TChainStatus::Malformed},
      {"sampling 0", changed(sof + 11, {0x01}), TChainStatus::Malformed},
      {"quantisation table 4", changed(dqt + 4, {0x04}), TChainStatus::Malformed},
      {"Huffman class 2", changed(dht + 4, {0x20}), TChainStatus::Malformed},
      {"scan names no frame component", changed(sos + 5, {0x09}), TChainStatus::Malformed},
      {"sequential scan ending at 62", changed(sos + 12, {62}), TChainStatus::Malformed},
      {"scan before the frame", swapped(sof, sos), TChainStatus::Malformed},
      {"frame before its tables is fine", swapped(dqt, sof), TChainStatus::WellFormed},
      {"header cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sos + 5)),
       TChainStatus::Truncated},
      {"two bytes", Bytes{0xFF, 0xD8}, TChainStatus::Truncated},
  };
  for (const TCase& c : cases) {
    const TSegmentChain chain = CheckSegmentChain(c.bytes);
    EXPECT_EQ(chain.status, c.status) << c.name << ": " << chain.problem;
    // Only a Malformed verdict is required to carry a problem text.
    if (c.status == TChainStatus::Malformed) {
      EXPECT_FALSE(chain.problem.empty()) << c.name;
    }
  }

  // Tables must come before the scan that uses them.
  Bytes noTables(good.begin(), good.begin() + 2);
  // Keeps FF D8 and everything from the frame header on, dropping the segments in between, the DQT
  // among them.
  noTables.insert(noTables.end(), good.begin() + static_cast<std::ptrdiff_t>(sof), good.end());
  EXPECT_EQ(CheckSegmentChain(noTables).status, TChainStatus::Malformed);

  // Fill bytes before a marker are allowed.
  Bytes filled = good;
  // Three FF fill bytes in front of the frame marker must be skipped as padding.
  filled.insert(filled.begin() + static_cast<std::ptrdiff_t>(sof), {0xFF, 0xFF, 0xFF});
  EXPECT_EQ(CheckSegmentChain(filled).status, TChainStatus::WellFormed);
}

TEST(SegmentChain, MultiPictureIndexNamesThePreview) {
  testgen::TPictureRecipe main = testgen::CameraPicture({}, 8);
  main.width = 640;
  main.height = 480;
  const testgen::TPictureWithPreview made =
      testgen::MakePictureWithPreview(main, Recipe(160, 120, 9));
  const TSegmentChain chain = CheckSegmentChain(made.bytes);
  ASSERT_EQ(chain.status, TChainStatus::WellFormed) << chain.problem;
  // The index must name one picture, the preview, starting at mainLength and previewLength bytes
  // long. That preview must then pass both checks on its own.
  EXPECT_EQ(chain.indexedPictures,
            (std::vector<TByteRange>{{made.mainLength, made.previewLength}}));
  const Bytes preview(made.bytes.begin() + static_cast<std::ptrdiff_t>(made.mainLength),
                      made.bytes.end());
  EXPECT_TRUE(IsWideStart(preview.data(), preview.size()));
  EXPECT_EQ(CheckSegmentChain(preview).status, TChainStatus::WellFormed);
}

TEST(SegmentChain, ThumbnailLiesInsideTheHeaderSegments) {
  testgen::TExifRecipe exif;
  exif.thumbnail = true;
  const Bytes picture = testgen::MakePicture(testgen::CameraPicture(exif, 5));
  std::vector<uint64_t> starts;
  FindWideStarts(picture, 0, starts);
  // The thumbnail's own FF D8 is found as a second start. It must lie strictly inside one header
  // segment, the APP1.
  ASSERT_EQ(starts.size(), 2u);  // the picture and its thumbnail
  EXPECT_EQ(starts[0], 0u);
  const TSegmentChain chain = CheckSegmentChain(picture);
  ASSERT_EQ(chain.status, TChainStatus::WellFormed);
  const auto inside =
      std::find_if(chain.segments.begin(), chain.segments.end(), [&](const TSegmentSpan& s) {
        return s.offset < starts[1] && starts[1] < uint64_t{s.offset} + s.length;
      });
  ASSERT_NE(inside, chain.segments.end());
  EXPECT_EQ(inside->marker, 0xE1);
}

TEST(Film, FramesWithoutHuffmanTables) {
  // The frame passes the wide start test and its chain is well formed, yet it lacks Huffman
  // tables; a normal picture must not be flagged this way.
  const Bytes frame = testgen::MakeFilmFrame(320, 240, 75, 3);
  ASSERT_TRUE(IsWideStart(frame.data(), frame.size()));
  const TSegmentChain chain = CheckSegmentChain(frame);
  ASSERT_EQ(chain.status, TChainStatus::WellFormed) << chain.problem;
  EXPECT_TRUE(LacksHuffmanTables(chain));
  const Bytes picture = testgen::MakeWideStartPicture(TFirstSegment::Dqt, Recipe());
  EXPECT_FALSE(LacksHuffmanTables(CheckSegmentChain(picture)));
}

TEST(Film, EvenlySpacedRunsOfOneFrameSize) {
  const uint32_t layout =
      FrameLayout(CheckSegmentChain(testgen::MakeFilmFrame(320, 240, 75, 3)).frame);
  // Builds candidates at the given offsets, each 9000 bytes long and 320 x 240, all with the same
  // frame's layout.
  auto run = [&](std::vector<uint64_t> offsets, uint64_t length = 9000, uint16_t width = 320) {
    std::vector<TFrameCandidate> frames;
    for (uint64_t o : offsets) frames.push_back(TFrameCandidate{o, length, width, 240, layout});
    return frames;
  };
  struct TCase {
    const char* name;
    std::vector<TFrameCandidate> frames;
    std::vector<bool> film;
  };
  // A different width in the middle leaves two frames on each side, each too few for a run.
  std::vector<TFrameCandidate> mixed = run({0, 10000, 20000, 30000, 40000});
  mixed[2].width = 640;
  std::vector<TFrameCandidate> photos = run({0, 10000, 20000, 30000});
  // Changing the last frame's layout leaves three matching frames, too few, so none is marked.
  photos[3].layout ^= 1;
  // Four frames 10000 apart form a run. Gaps of 10000, 10300, 9800 and 9900 still count, but gaps
  // of 12000 and 8000 do not. Frames 100000 apart are too far, and frames 5000 apart overlap when
  // each is 9000 bytes.
  const std::vector<TCase> cases{
      {"four in a row", run({0, 10000, 20000, 30000}), {true, true, true, true}},
      {"three are too few", run({0, 10000, 20000}), {false, false, false}},
      {"slightly uneven", run({0, 10000, 20300, 30100, 40000}), {true, true, true, true, true}},
      {"uneven", run({0, 10000, 22000, 30000, 40000}), {false, false, false, false, false}},
      {"far apart", run({0, 100000, 200000, 300000}), {false, false, false, false}},
      {"overlapping", run({0, 5000, 10000, 15000}), {false, false, false, false}},
      {"another size breaks the run", mixed, {false, false, false, false, false}},
      {"another layout breaks the run", photos, {false, false, false, false}},
      {"a run after a loner",
       run({0, 50000, 60000, 70000, 80000}),
       {false, true, true, true, true}},
      {"none", {}, {}},
  };
  // One flag comes back per candidate, in input order. A loner 50000 bytes before an even run
  // stays unmarked, while the run is kept.
  for (const TCase& c : cases) EXPECT_EQ(FindFilmRuns(c.frames), c.film) << c.name;
}

TEST(Film, AClipOfSimilarFramesIsARun) {
  // Frames of one scene behind 8-byte chunk headers, as a camera's clip holds them.
  std::vector<TFrameCandidate> frames;
  uint64_t at = 0;
  // The third argument alternates 70 and 71 from frame to frame, and each frame sits 8 bytes past
  // its chunk header.
  for (int i = 0; i < 8; ++i) {
    const Bytes frame = testgen::MakeFilmFrame(320, 240, 70 + i % 2, 500);
    const TSegmentChain chain = CheckSegmentChain(frame);
    at += 8;
    frames.push_back(TFrameCandidate{at, frame.size(), chain.frame.width, chain.frame.height,
                                     FrameLayout(chain.frame)});
    // Each chunk is padded to an even length, so the spacing is 8 + size + size % 2 bytes. These
    // gaps must still count as one run of eight.
    at += frame.size() + frame.size() % 2;
  }
  EXPECT_EQ(FindFilmRuns(frames), std::vector<bool>(8, true));
}

}  // namespace
}  // namespace bw
