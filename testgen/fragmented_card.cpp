/*
 * Fills a cluster card image with generated JPEG camera pictures and records where each one lies.
 * TCardFiller advances a cluster cursor from just behind a reserved margin. Each picture is
 * written either whole or cut into pieces, with gap bytes between the pieces, and a few clusters
 * of filler are usually left behind it. Each placement adds a manifest entry and hashes the pieces
 * that must keep their bytes. MakeFragmentedCard needs this order: Run, then the optional
 * Reformat, then Verify to check those hashes against the card, and TakeEntries last because it
 * moves the entries out.
 */
#include "testgen/fragmented_card.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "testgen/picture_generator.h"
#include "testgen/picture_size.h"
#include "testgen/random_filler.h"
#include "testgen/seeded_random.h"
#include "testgen/sha256.h"
#include "testgen/wide_start_pictures.h"

namespace bw::testgen {

namespace {

constexpr uint64_t kMiB = 1 << 20;

// Lines break before a word that would pass column 72, with a random choice of CRLF or LF. The
// text overshoots by up to a word, and the result is cut to exactly `size` bytes.
std::vector<uint8_t> MakeText(size_t size, uint64_t seed) {
  static const char* const kWords[] = {
      "the",     "card",   "holds", "pictures", "of",      "our",    "trip",   "to",
      "harbour", "and",    "hills", "camera",   "battery", "charge", "every",  "evening,",
      "lens",    "cloth",  "spare", "notes:",   "day",     "2",      "ferry",  "at",
      "9:40",    "market", "rain",  "sunset",   "from",    "bridge", "(wide)", "list"};
  TSeededRandom random(seed);
  std::string text;
  text.reserve(size + 16);
  int column = 0;
  while (text.size() < size) {
    const std::string word = kWords[random.Below(std::size(kWords))];
    if (column + word.size() > 72) {
      text += random.Below(2) ? "\r\n" : "\n";
      column = 0;
    } else if (column > 0) {
      text += ' ';
      ++column;
    }
    text += word;
    column += static_cast<int>(word.size());
  }
  return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

uint64_t ClustersFor(uint64_t bytes, uint32_t clusterSize) {
  // Rounds up, so a partly used cluster counts whole: 5000 bytes in 4096-byte clusters take 2.
  return (bytes + clusterSize - 1) / clusterSize;
}

struct TMadePicture {
  std::vector<uint8_t> bytes;
  bool progressive = false;
  std::string note;
};

TMadePicture NewPicture(TSeededRandom& random, double minMegapixels, double maxMegapixels,
                        uint64_t seed) {
  const auto [width, height] = PickFrameSize(random, minMegapixels, maxMegapixels);

  TExifRecipe exif;
  exif.thumbnail = true;
  exif.thumbnailSeed = seed + 7;
  exif.dateTimeOriginal =
      "2024:0" + std::to_string(1 + random.Below(9)) + ":1" + std::to_string(random.Below(10)) +
      " 1" + std::to_string(random.Below(10)) + ":2" + std::to_string(random.Below(10)) + ":05";
  TPictureRecipe recipe = CameraPicture(exif, seed);
  recipe.width = width;
  recipe.height = height;
  // Below(13) gives 0 to 12, so quality runs from 80 to 92.
  recipe.quality = 80 + static_cast<int>(random.Below(13));
  recipe.fineTexture = random.Below(4) != 0;
  // Of 20 equal outcomes, 0–2 give a progressive picture, 3–9 a baseline picture with restart
  // markers, and 10–19 a plain baseline picture.
  const uint64_t kind = random.Below(20);
  recipe.progressive = kind < 3;
  if (!recipe.progressive && kind < 10) {
    // Rounds the width up to 16-pixel columns: a width of 1000 gives 63. The third choice
    // therefore spans one such row.
    const int mcusPerRow = (width + 15) / 16;
    const int choices[] = {1, 4, mcusPerRow};
    recipe.restartInterval = choices[random.Below(3)];
  }
  TMadePicture made{MakePicture(recipe), recipe.progressive, {}};
  made.note = std::to_string(width) + "x" + std::to_string(height) + " q" +
              std::to_string(recipe.quality) +
              (recipe.progressive       ? " progressive"
               : recipe.restartInterval ? " restart " + std::to_string(recipe.restartInterval)
                                        : " baseline") +
              (recipe.fineTexture ? " textured" : " smooth");
  return made;
}

// Lays pictures out cluster by cluster from a cursor, as a camera filling a
// card whose free space is broken up.
class TCardFiller {
 public:
  TCardFiller(TClusterCard& card, const TFragmentedCardRecipe& recipe)
      : card_(card), recipe_(recipe), random_(recipe.seed) {
    const TClusterGeometry& g = card.Geometry();
    // Room at the data area's start for the root directory and for the
    // larger FATs and the allocation bitmap that a reformat may write there.
    const uint32_t smallest = recipe.reformatClusterSize
                                  ? std::min(recipe.reformatClusterSize, g.clusterSize)
                                  : g.clusterSize;
    // Eight bytes per cluster at the smallest cluster size in play. For example, a 1 GiB volume
    // with 4096-byte clusters gives 262144 × 8 = 2 MiB, so the margin is 4 MiB, or 1024 clusters.
    const uint64_t margin = 2 * kMiB + 8 * (g.volumeSize / smallest);
    // Counts from cluster 2, which is also cursor_'s default.
    cursor_ = 2 + ClustersFor(margin, g.clusterSize);
    end_ = g.EndCluster();
    // min keeps the subtraction from wrapping when the margin reaches past the end; the budget is
    // then 0.
    budget_ = (end_ - std::min(end_, cursor_)) * 4 / 5;
    first_ = cursor_;
  }

  void Run() {
    // With `pictures` at 0, the loop ends only when PlaceNext refuses because the budget or the
    // space runs out.
    if (recipe_.extras) PlaceExtras();
    for (int made = 0; recipe_.pictures == 0 || made < recipe_.pictures; ++made)
      if (!PlaceNext()) break;
  }

  std::vector<TPieceManifestEntry> TakeEntries() { return std::move(entries_); }

  // Every piece that must still hold the picture's bytes.
  void Verify() const {
    for (const TSurvivor& s : survivors_) {
      // Reads the card as it is now, so a reformat that overwrote a recorded piece is caught here.
      const std::vector<uint8_t> bytes = card_.ReadAt(s.piece.offset, s.piece.length);
      if (Sha256Hex(bytes.data(), bytes.size()) != s.sha256)
        throw std::runtime_error("the piece at " + std::to_string(s.piece.offset) + " of " +
                                 s.name + " no longer holds its bytes");
    }
  }

 private:
  struct TSurvivor {
    std::string name;
    TPiece piece;
    std::string sha256;
  };

  uint32_t ClusterSize() const { return card_.Geometry().clusterSize; }
  uint64_t Used() const { return cursor_ - first_; }

  // serial_ is incremented first, so the first name is IMG_1001.
  std::string NextName() { return "DCIM/100CARD/IMG_" + std::to_string(1000 + ++serial_) + ".JPG"; }

  void Record(const std::string& name, const std::string& expect, const TMadePicture& picture,
              const std::vector<TPiece>& pieces, const std::string& note, size_t survivingPieces) {
    // The entry carries the whole picture's hash. Survivors carry one hash per piece, over the
    // slice of the picture that the piece holds.
    entries_.push_back(TPieceManifestEntry{name, expect, picture.bytes.size(),
                                           Sha256Hex(picture.bytes.data(), picture.bytes.size()),
                                           pieces, note});
    uint64_t done = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      // Only the first `survivingPieces` pieces are checked later; an overwritten last piece is
      // left out.
      if (i < survivingPieces)
        survivors_.push_back(TSurvivor{
            name, pieces[i],
            Sha256Hex(picture.bytes.data() + done, static_cast<size_t>(pieces[i].length))});
      // Running offset into the picture. With pieces of 8192 and 3000 bytes, the second piece is
      // hashed over bytes 8192 to 11191.
      done += pieces[i].length;
    }
  }

  // A whole picture at the cursor.
  void PlaceWhole(const TMadePicture& picture, const std::string& note,
                  const std::string& expect = "saved") {
    const TPiece piece = card_.WriteClusters(cursor_, picture.bytes);
    cursor_ += ClustersFor(picture.bytes.size(), ClusterSize());
    Record(NextName(), expect, picture, {piece}, note, 1);
  }

  // Pictures a standard scan does not find, a picture with a preview named
  // by its multi-picture index, and a video clip of frames.
  void PlaceExtras() {
    for (TFirstSegment first :
         {TFirstSegment::Dqt, TFirstSegment::Dht, TFirstSegment::Com, TFirstSegment::App2Icc,
          TFirstSegment::App13, TFirstSegment::App14}) {
      TPictureRecipe recipe;
      // Each first-segment kind gets its own width, 16 pixels apart.
      recipe.width = 640 + 16 * static_cast<int>(first);
      recipe.height = 480;
      recipe.seed = random_.Next();
      recipe.fineTexture = true;
      PlaceWhole(TMadePicture{MakeWideStartPicture(first, recipe), false, {}},
                 std::string(FirstSegmentName(first)) + " first", "wide");
      PlaceFiller();
    }

    TExifRecipe exif;
    exif.thumbnail = true;
    TPictureRecipe main = CameraPicture(exif, random_.Next());
    main.width = 1024;
    main.height = 768;
    TPictureRecipe preview;
    preview.width = 320;
    preview.height = 240;
    preview.seed = random_.Next();
    const TPictureWithPreview withPreview = MakePictureWithPreview(main, preview);
    const TMadePicture mainPicture{
        std::vector<uint8_t>(
            withPreview.bytes.begin(),
            withPreview.bytes.begin() + static_cast<std::ptrdiff_t>(withPreview.mainLength)),
        false,
        {}};
    const std::string name = NextName();
    // The preview is written too, but the entry and its hash cover only the main picture's first
    // mainLength bytes.
    const TPiece whole = card_.WriteClusters(cursor_, withPreview.bytes);
    cursor_ += ClustersFor(whole.length, ClusterSize());
    Record(name, "saved", mainPicture, {TPiece{whole.offset, withPreview.mainLength}},
           "with a thumbnail and a preview behind it that its multi-picture index names", 1);
    PlaceFiller();

    // A clip: frames back to back, each behind an 8-byte chunk header.
    const uint64_t clipStart = cursor_;
    std::vector<uint8_t> clip;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> frames;
    for (int i = 0; i < 12; ++i) {
      // One scene: the frames differ a little, as a video's do.
      std::vector<uint8_t> frame = MakeFilmFrame(320, 240, 70 + i % 2, 500);
      const uint32_t size = static_cast<uint32_t>(frame.size());
      // The chunk's size field is little-endian. Only three bytes are written from the size and
      // the fourth is 0, which covers frames under 16 MiB.
      const uint8_t chunk[8] = {'0',
                                '0',
                                'd',
                                'c',
                                static_cast<uint8_t>(size),
                                static_cast<uint8_t>(size >> 8),
                                static_cast<uint8_t>(size >> 16),
                                0};
      clip.insert(clip.end(), chunk, chunk + 8);
      // Records where the frame itself starts in the clip, behind its 8-byte header.
      frames.emplace_back(clip.size(), frame);
      clip.insert(clip.end(), frame.begin(), frame.end());
      // Pads each chunk to an even length, so the next header starts on an even offset.
      if (clip.size() % 2) clip.push_back(0);
    }
    const TPiece clipPiece = card_.WriteClusters(clipStart, clip);
    cursor_ += ClustersFor(clip.size(), ClusterSize());
    // Each frame becomes its own entry, named by its offset within the clip.
    for (const auto& [at, frame] : frames)
      Record("DCIM/100CARD/CLIP0001.AVI#" + std::to_string(at), "film",
             TMadePicture{frame, false, {}}, {TPiece{clipPiece.offset + at, frame.size()}},
             "motion-JPEG frame without Huffman tables", 1);
    PlaceFiller();
  }

  // Bytes of other files between pictures, now deleted too.
  void PlaceFiller() {
    // 0, 1 or 2 clusters; nothing is written for 0 or when the filler would pass the end.
    const uint64_t clusters = random_.Below(3);
    if (clusters == 0 || cursor_ + clusters > end_) return;
    card_.WriteClusters(cursor_, MakeGapBytes(random_.Below(2) ? TGapFill::Random : TGapFill::Text,
                                              clusters * ClusterSize(), random_.Next()));
    cursor_ += clusters;
  }

  bool PlaceNext() {
    // Stops once the clusters used since first_ reach four fifths of the room that was left.
    if (cursor_ >= end_ || Used() >= budget_) return false;
    const TMadePicture picture =
        NewPicture(random_, recipe_.minMegapixels, recipe_.maxMegapixels, random_.Next());
    const uint64_t clusters = ClustersFor(picture.bytes.size(), ClusterSize());
    // Only pictures of at least two clusters can be split, since every piece needs a whole
    // cluster.
    const bool inPieces =
        clusters >= 2 && static_cast<int>(random_.Below(100)) < recipe_.fragmentedPercent;
    if (!inPieces) {
      if (cursor_ + clusters > end_) return false;
      PlaceWhole(picture, picture.note);
    } else if (!PlaceInPieces(picture, clusters)) {
      return false;
    }
    PlaceFiller();
    // Kept as the source for a later ForeignImageData gap. Until the first picture is placed it is
    // empty, and such a gap falls back to random bytes.
    previous_ = picture.bytes;
    return true;
  }

  bool PlaceInPieces(const TMadePicture& picture, uint64_t clusters) {
    // Three pieces, with a chance of 1 in 5, need at least three clusters, so that there are two
    // distinct cut points.
    const size_t pieceCount = clusters >= 3 && random_.Below(5) == 0 ? 3 : 2;
    // Cut points in clusters, ascending and distinct.
    std::vector<uint64_t> cuts;
    while (cuts.size() < pieceCount - 1) {
      // A cut lies in 1 to clusters−1, so no piece is empty.
      const uint64_t cut = 1 + random_.Below(clusters - 1);
      if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<uint64_t> counts{cuts[0]};
    // counts holds the sizes of every piece but the last. With 10 clusters and cuts {3, 7}, counts
    // is {3, 4} and the last piece takes 10 − 7 = 3.
    for (size_t i = 1; i < cuts.size(); ++i) counts.push_back(cuts[i] - cuts[i - 1]);

    const std::string name = NextName();
    std::string note = picture.note + ", " + std::to_string(pieceCount) + " pieces";
    std::vector<uint64_t> firsts;
    uint64_t at = cursor_;
    for (size_t i = 0; i < pieceCount; ++i) {
      firsts.push_back(at);
      // `at` passes the piece just laid out. After the last piece it becomes the new cursor.
      at += i + 1 < pieceCount ? counts[i] : clusters - cuts.back();
      if (i + 1 == pieceCount) break;
      // The gap behind piece i, filled now so that its clusters are known.
      const TGapFill fill = static_cast<TGapFill>(gapTurn_++ % 5);
      const uint64_t gap = GapClusters();
      // Reserves room for the gap and the whole picture again, more than the remaining pieces
      // need.
      if (at + gap + clusters > end_) return false;
      // The gap may take a different number of clusters than asked for, so `at` moves by what
      // PlaceGap reports.
      const uint64_t used = PlaceGap(at, gap, fill);
      note += std::string(", gap ") + GapFillName(fill) + " " + std::to_string(used) + " clusters";
      at += used;
    }
    if (at > end_) return false;
    // The gaps are already on the card, so the pieces go to the cluster runs they left free.
    const std::vector<TPiece> pieces = card_.WriteInPieces(picture.bytes, firsts, counts);
    cursor_ = at;

    // A picture in two pieces is expected to be rebuilt; one in three pieces is expected only as a
    // best effort.
    std::string expect = pieceCount == 2 ? "rebuilt" : "best-effort";
    size_t surviving = pieceCount;
    if (picture.progressive) {
      note += ", progressive";
    } else if (random_.Below(8) == 0) {
      // The continuation was overwritten by another file later.
      const TPiece& last = pieces.back();
      card_.WriteAt(last.offset, MakeGapBytes(TGapFill::Random, last.length, random_.Next()));
      expect = "lost";
      note += ", continuation overwritten";
      surviving = pieces.size() - 1;
    }
    Record(name, expect, picture, pieces, note, surviving);
    return true;
  }

  uint64_t GapClusters() {
    // A long gap of 9 to 48 clusters with a chance of 1 in 4, otherwise a short one of 1 to 8.
    return random_.Below(4) == 0 ? 9 + random_.Below(40) : 1 + random_.Below(8);
  }

  // Fills `clusters` clusters from `at`; returns how many the gap took (a
  // whole other picture takes what it needs).
  uint64_t PlaceGap(uint64_t at, uint64_t clusters, TGapFill fill) {
    const uint64_t size = clusters * ClusterSize();
    if (fill == TGapFill::ForeignPictureStart) {
      const TMadePicture other = NewPicture(random_, 0.05, 0.3, random_.Next());
      if (random_.Below(2) == 0) {
        // Another whole picture lies between the pieces.
        const uint64_t saved = cursor_;
        // PlaceWhole writes at cursor_, so the cursor is moved to the gap for the call and
        // restored afterwards.
        cursor_ = at;
        PlaceWhole(other,
                   other.note + ", between the pieces of IMG_" + std::to_string(1000 + serial_));
        const uint64_t used = cursor_ - at;
        cursor_ = saved;
        return used;
      }
      // The start of a picture whose rest was overwritten.
      const uint64_t fits = std::min<uint64_t>(size, other.bytes.size() - 2);
      std::vector<uint8_t> bytes = MakeGapBytes(fill, fits, 0, other.bytes);
      bytes.resize(size, 0);
      card_.WriteClusters(at, bytes);
      return clusters;
    }
    if (fill == TGapFill::ForeignImageData) {
      // The image data run excludes the last two bytes, as MakeGapBytes also does.
      const size_t available =
          previous_.empty() ? 0 : previous_.size() - ImageDataStart(previous_) - 2;
      // Only whole clusters of image data are used. For example, 10000 bytes with 4096-byte
      // clusters allow at most 2 clusters, and the gap shrinks to fit.
      const uint64_t fit = std::min<uint64_t>(clusters, available / ClusterSize());
      if (fit == 0)
        fill = TGapFill::Random;
      else
        clusters = fit;
    }
    card_.WriteClusters(at,
                        MakeGapBytes(fill, clusters * ClusterSize(), random_.Next(), previous_));
    return clusters;
  }

  TClusterCard& card_;
  const TFragmentedCardRecipe& recipe_;
  TSeededRandom random_;
  // cursor_ is the next cluster to write, end_ is one past the last usable cluster, and first_ is
  // the cursor's start, from which Used counts.
  uint64_t cursor_ = 2, end_ = 2, budget_ = 0, first_ = 0;
  int serial_ = 0;
  // Selects the next gap's fill kind modulo 5.
  unsigned gapTurn_ = 0;
  std::vector<uint8_t> previous_;
  std::vector<TPieceManifestEntry> entries_;
  std::vector<TSurvivor> survivors_;
};

}  // namespace

const char* GapFillName(TGapFill fill) {
  switch (fill) {
    case TGapFill::Zeros:
      return "zeros";
    case TGapFill::Text:
      return "text";
    case TGapFill::Random:
      return "random";
    case TGapFill::ForeignImageData:
      return "image-data";
    case TGapFill::ForeignPictureStart:
      return "picture-start";
  }
  // Reached only for values outside the enumerators.
  return "?";
}

size_t ImageDataStart(std::span<const uint8_t> jpeg) {
  // Starts behind the 2-byte start-of-image marker. Each segment is FF, a marker byte, then a
  // big-endian length that counts its own two bytes.
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) break;
    const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (jpeg[at + 1] == 0xDA) {
      if (at + 2 + length > jpeg.size()) break;
      // Skips the start-of-scan header: an SOS at 600 with length 12 gives 614.
      return at + 2 + length;
    }
    // A byte other than FF where a marker should be, or a truncated start-of-scan, ends the walk
    // and leads to the throw.
    at += 2 + length;
  }
  throw std::invalid_argument("the picture has no start-of-scan segment");
}

std::vector<uint8_t> MakeGapBytes(TGapFill fill, size_t size, uint64_t seed,
                                  std::span<const uint8_t> foreign) {
  std::vector<uint8_t> bytes(size);
  switch (fill) {
    case TGapFill::Zeros:
      // The vector is already zero-filled.
      break;
    case TGapFill::Text:
      bytes = MakeText(size, seed);
      break;
    case TGapFill::Random: {
      TSeededRandom random(seed);
      FillRandomWithoutPictureStarts(random, bytes.data(), bytes.size());
      break;
    }
    case TGapFill::ForeignImageData: {
      if (foreign.size() < 4)
        throw std::invalid_argument("image data for a gap need a foreign picture");
      const size_t begin = ImageDataStart(foreign), end = foreign.size() - 2;
      if (end < begin || end - begin < size)
        throw std::invalid_argument("the foreign picture's image data hold " +
                                    std::to_string(end < begin ? 0 : end - begin) +
                                    " bytes, fewer than the gap's " + std::to_string(size));
      // Takes the run from the middle of the image data. With begin 600, end 10600 and size 4096,
      // it starts at 600 + 2952 = 3552.
      const size_t from = begin + (end - begin - size) / 2;
      std::copy(foreign.begin() + static_cast<std::ptrdiff_t>(from),
                foreign.begin() + static_cast<std::ptrdiff_t>(from + size), bytes.begin());
      break;
    }
    case TGapFill::ForeignPictureStart:
      if (foreign.size() < size)
        throw std::invalid_argument("the foreign picture is shorter than the gap");
      std::copy(foreign.begin(), foreign.begin() + static_cast<std::ptrdiff_t>(size),
                bytes.begin());
      break;
  }
  return bytes;
}

std::vector<std::string> TFragmentedCard::Comments() const {
  auto line = [](const char* what, const TClusterGeometry& g) {
    return std::string(what) + ": volume at " + std::to_string(g.volumeStart) + ", data area at " +
           std::to_string(g.dataStart) + ", clusters of " + std::to_string(g.clusterSize) +
           " bytes, " + std::to_string(g.clusterCount) + " clusters";
  };
  return {line("placed with", placed), line("formatted as", formatted)};
}

TFragmentedCard MakeFragmentedCard(const std::string& imagePath,
                                   const TFragmentedCardRecipe& recipe) {
  // Checked before the card file is created, so bad input touches nothing on disk.
  if (recipe.fragmentedPercent < 0 || recipe.fragmentedPercent > 100)
    throw std::invalid_argument("the share of pictures in pieces is a percentage, 0 to 100");
  CheckMegapixelRange(recipe.minMegapixels, recipe.maxMegapixels);
  TClusterCard card(imagePath, recipe.format);
  TCardFiller filler(card, recipe);
  filler.Run();
  // The reformat comes after placement and before Verify, so Verify proves the new file system
  // structures left every surviving piece alone.
  if (recipe.reformatClusterSize) card.Reformat(recipe.reformatClusterSize);
  filler.Verify();
  return TFragmentedCard{card.Geometry(), card.FormattedGeometry(), filler.TakeEntries()};
}

}  // namespace bw::testgen
