/*
 * Builds a test card image that holds generated pictures and returns their manifest. MakeReachCard
 * checks the recipe and opens a TClusterCard. A TReachFiller then places pictures on a bitmap of
 * data clusters, either one after another or, for a nearly full card, into holes between runs of
 * other files. Pictures go in whole or cut into pieces by planned layouts. Record adds each
 * picture and any picture embedded inside it to the entry list. FillFree then writes old bytes
 * into every cluster that holds no picture, WriteFolder optionally adds directory entries, and
 * Verify rereads every entry by hash. ScanDataRanges, which finds the entropy-coded data of each
 * scan, lets cuts be placed inside a chosen scan.
 */
#include "testgen/reach_card.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "testgen/dir_entry_writer.h"
#include "testgen/file_bytes.h"
#include "testgen/fragmented_card.h"
#include "testgen/image_encoder.h"
#include "testgen/jpeg_segments.h"
#include "testgen/picture_generator.h"
#include "testgen/picture_size.h"
#include "testgen/seeded_random.h"
#include "testgen/sha256.h"

namespace bw::testgen {

namespace {

constexpr uint64_t kMiB = 1 << 20;
// A continuation this many clusters or more from its break is far; within
// kNearClusters behind it, near.
constexpr uint64_t kFarClusters = 1000;
// Near placement puts the next run's start within this many clusters past the previous piece's
// end.
constexpr uint64_t kNearClusters = 64;
// What a generated picture takes per megapixel, roughly, to size the holes
// of a nearly full card.
constexpr double kBytesPerMegapixel = 400e3;

// Rounds up, e.g. 5000 bytes with 4096-byte clusters takes 2 clusters.
uint64_t ClustersFor(uint64_t bytes, uint32_t clusterSize) {
  return (bytes + clusterSize - 1) / clusterSize;
}

// A picture whose bytes lie inside a host picture. Record strips the "embedded-" prefix from kind
// to name its entry.
struct TEmbedded {
  std::string kind;  // "embedded-app13" or "embedded-makernote"
  std::vector<uint8_t> bytes;
};

// The encoded picture together with the note text Record writes. progressive tells CutPieces to
// look for scan boundaries, and embedded lists sub-pictures whose bytes appear within bytes.
struct TMadePicture {
  std::vector<uint8_t> bytes;
  bool progressive = false;
  std::string note;
  std::vector<TEmbedded> embedded;
};

enum class TEmbed { None, Photoshop, MakerNote };

// A maker note as cameras write one: an identifier, a version, then the
// preview picture itself.
std::vector<uint8_t> MakerNoteWithPreview(const std::vector<uint8_t>& preview) {
  // Twelve fixed header bytes come before the preview, so the preview's own start lies inside the
  // host's EXIF data.
  std::vector<uint8_t> note = {'K', 'E', 'S', 'T', 'R', 'E', 'L', 0, 0x01, 0x00, 0x00, 0x00};
  note.insert(note.end(), preview.begin(), preview.end());
  return note;
}

TMadePicture NewPicture(TSeededRandom& random, double minMegapixels, double maxMegapixels,
                        bool progressive, TEmbed embed) {
  // Every sub-image seed comes from this one draw, at +7, +11 and +13. The thumbnail and embedded
  // pictures therefore differ from the main picture and from each other, yet stay reproducible
  // from the recipe's seed.
  const uint64_t seed = random.Next();
  const auto [width, height] = PickFrameSize(random, minMegapixels, maxMegapixels);

  TExifRecipe exif;
  exif.thumbnail = true;
  exif.thumbnailSeed = seed + 7;
  // The capture time is drawn from the filler's random state, so pictures differ in their EXIF
  // data.
  exif.dateTimeOriginal =
      "2024:1" + std::to_string(random.Below(3)) + ":2" + std::to_string(random.Below(9)) + " 0" +
      std::to_string(random.Below(10)) + ":3" + std::to_string(random.Below(10)) + ":41";
  TMadePicture made;
  std::vector<uint8_t> inside;
  if (embed == TEmbed::MakerNote) {
    TImageRecipe preview;
    preview.width = 320;
    preview.height = 240;
    preview.quality = 70;
    preview.seed = seed + 11;
    inside = EncodeImage(preview);  // bare: FF D8 FF DB, as cameras store previews
    // 0x927C is the EXIF maker-note tag. The preview therefore lies whole inside the host, where
    // Record finds it later with FindAll.
    exif.extraExifEntries.push_back(TRawEntry::Undefined(0x927C, MakerNoteWithPreview(inside)));
    made.embedded.push_back(TEmbedded{"embedded-makernote", inside});
  }
  TPictureRecipe recipe = CameraPicture(exif, seed);
  if (embed == TEmbed::Photoshop) {
    TPictureRecipe thumbnail;
    thumbnail.width = 160;
    thumbnail.height = 120;
    thumbnail.quality = 75;
    thumbnail.seed = seed + 13;
    thumbnail.segments = {TSegmentKind::Jfif};
    inside = MakePicture(thumbnail);
    recipe.rawSegments.push_back(MakePhotoshopThumbnailSegment(inside, 160, 120));
    made.embedded.push_back(TEmbedded{"embedded-app13", inside});
  }
  recipe.width = width;
  recipe.height = height;
  // Quality runs from 80 to 92, and three pictures in four get a fine texture.
  recipe.quality = 80 + static_cast<int>(random.Below(13));
  recipe.fineTexture = random.Below(4) != 0;
  recipe.progressive = progressive;
  // Half of the baseline pictures get a restart interval of 1, 4 or one row of 16-pixel MCUs. A
  // width of 4000 gives (4000 + 15) / 16 = 250.
  if (!progressive && random.Below(2) == 0) {
    const int mcusPerRow = (width + 15) / 16;
    const int choices[] = {1, 4, mcusPerRow};
    recipe.restartInterval = choices[random.Below(3)];
  }
  made.bytes = MakePicture(recipe);
  made.progressive = progressive;
  // This gives a note such as "4000x3000 q85 restart 250 textured". Progressive takes precedence
  // over a restart interval, which NewPicture sets only for baseline pictures anyway.
  made.note = std::to_string(width) + "x" + std::to_string(height) + " q" +
              std::to_string(recipe.quality) +
              (progressive              ? " progressive"
               : recipe.restartInterval ? " restart " + std::to_string(recipe.restartInterval)
                                        : " baseline") +
              (recipe.fineTexture ? " textured" : " smooth");
  return made;
}

// The kind of a picture by where its pieces ended up.
std::string KindOfLayout(const std::vector<TPiece>& pieces, uint32_t clusterSize, bool progressive,
                         bool breakInDcScan) {
  // A single piece is "whole" even when progressive. The progressive kinds come next, whatever the
  // piece count.
  if (pieces.size() == 1) return "whole";
  if (progressive) return breakInDcScan ? "progressive-dc" : "progressive-ac";
  if (pieces.size() == 3) return "three";
  if (pieces.size() >= 4) return "four";
  const TPiece& a = pieces[0];
  const TPiece& b = pieces[1];
  if (b.offset < a.offset) return "below";
  // This is the gap in whole clusters between the first piece's end and the second's start. With
  // 32 KiB clusters, a gap of 32,768,000 bytes gives 1000, which counts as two-far.
  const uint64_t gap = (b.offset - (a.offset + a.length)) / clusterSize;
  return gap >= kFarClusters ? "two-far" : "two-near";
}

// Places pictures over a bitmap of the data area's clusters.
class TReachFiller {
 public:
  // Cluster numbers start at 2 as on FAT. first_ skips the clusters of 2 MiB, so with 32 KiB
  // clusters it is 2 + 64 = 66. taken_ and picture_ are indexed by c - first_. The budget is four
  // fifths of the clusters from first_ on.
  TReachFiller(TClusterCard& card, const TReachCardRecipe& recipe)
      : card_(card), recipe_(recipe), random_(recipe.seed) {
    const TClusterGeometry& g = card.Geometry();
    // Room for the root directory at the data area's start.
    first_ = 2 + ClustersFor(2 * kMiB, g.clusterSize);
    end_ = g.EndCluster();
    if (first_ + 16 > end_) throw std::invalid_argument("the card is too small for pictures");
    taken_.assign(static_cast<size_t>(end_ - first_), false);
    picture_ = taken_;
    budget_ = (end_ - first_) * 4 / 5;
  }

  void Run() {
    if (recipe_.nearlyFull) {
      RunNearlyFull();
    } else {
      // With pictures at 0 the loop runs until PlaceNext reports that the budget or the free room
      // is used up.
      for (int made = 0; recipe_.pictures == 0 || made < recipe_.pictures; ++made)
        if (!PlaceNext()) break;
    }
    // FillFree must run last among the writes, because it overwrites every cluster that picture_
    // does not mark.
    FillFree();
  }

  // This moves entries_ out, so call it after WriteFolder and Verify, which both read entries_.
  std::vector<TPieceManifestEntry> TakeEntries() { return std::move(entries_); }

  // The folder of entries (see TReachCardRecipe::folderEntries).
  void WriteFolder() {
    const TClusterGeometry& g = card_.Geometry();
    const bool exFat = recipe_.format.fileSystem == TCardFileSystem::ExFat;
    std::vector<uint8_t> folder;
    uint64_t count = 0;
    for (const TPieceManifestEntry& e : entries_)
      if (e.expect != "embedded") ++count;
    // Each FAT entry takes 32 bytes and each exFAT entry set 96, plus room for two more entries.
    // For example, 100 pictures on FAT with 32 KiB clusters need 102 * 32 = 3264 bytes, which is
    // one cluster.
    const uint64_t clusters = ClustersFor((2 + count) * (exFat ? 96 : 32), g.clusterSize);
    if (clusters + 8 > first_) throw std::invalid_argument("the card has no room for the folder");
    // The folder goes into the reserved clusters just below first_, and at least 8 reserved
    // clusters must stay below it.
    const uint64_t self = first_ - clusters;
    if (!exFat) AppendDotEntries(folder, static_cast<uint32_t>(self), 0);
    for (const TPieceManifestEntry& e : entries_) {
      if (e.expect == "embedded") continue;
      const std::string name = e.name.substr(e.name.rfind('/') + 1);
      // The first piece's offset becomes a cluster number. An offset of dataStart + 3 *
      // clusterSize gives cluster 5.
      const uint32_t cluster =
          static_cast<uint32_t>(2 + (e.pieces[0].offset - g.dataStart) / g.clusterSize);
      if (exFat) {
        TExFatEntryFields fields;
        fields.name = std::u16string(name.begin(), name.end());
        fields.cluster = cluster;
        fields.size = e.length;
        fields.contiguous = e.pieces.size() == 1;
        AppendExFatEntrySet(folder, fields);
      } else {
        TFatEntryFields fields;
        // This builds an 8.3 short name. "IMG_1001.JPG" gives "IMG_1001" padded or cut to 8
        // characters, followed by "JPG" with no dot.
        const size_t dot = name.find('.');
        fields.shortName = name.substr(0, dot);
        fields.shortName.resize(8, ' ');
        fields.shortName += name.substr(dot + 1);
        fields.cluster = cluster;
        fields.size = static_cast<uint32_t>(e.length);
        fields.date = FatDate(2024, 6, 1);
        fields.time = FatTime(10, 0, 0);
        AppendFatEntry(folder, fields);
      }
    }
    // Zero padding to whole clusters replaces whatever FillFree left in the folder's last cluster.
    folder.resize(static_cast<size_t>(clusters * g.clusterSize), 0);
    card_.WriteClusters(self, folder);
  }

  // Embedded entries are rehashed too, so any later write that landed on a listed picture
  // (FillFree or the folder) throws here.
  void Verify() const {
    for (const TPieceManifestEntry& e : entries_) {
      std::vector<uint8_t> bytes;
      for (const TPiece& p : e.pieces) {
        const std::vector<uint8_t> part = card_.ReadAt(p.offset, static_cast<size_t>(p.length));
        bytes.insert(bytes.end(), part.begin(), part.end());
      }
      if (Sha256Hex(bytes.data(), bytes.size()) != e.sha256)
        throw std::runtime_error(e.name + " no longer lies where the manifest says");
    }
  }

 private:
  uint32_t ClusterSize() const { return card_.Geometry().clusterSize; }
  // c must lie in [first_, end_), since the index is c - first_.
  bool Taken(uint64_t c) const { return taken_[static_cast<size_t>(c - first_)]; }
  // `picture`: the clusters will hold a picture's bytes (others get old bytes).
  void Take(uint64_t c, uint64_t count, bool picture = true) {
    for (uint64_t i = 0; i < count; ++i) {
      taken_[static_cast<size_t>(c + i - first_)] = true;
      picture_[static_cast<size_t>(c + i - first_)] = picture;
    }
    // used_ counts every taken cluster, picture or other file. Callers pass only free clusters,
    // because nothing here checks for clusters already taken.
    used_ += count;
  }
  void Release(uint64_t c, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i)
      taken_[static_cast<size_t>(c + i - first_)] = picture_[static_cast<size_t>(c + i - first_)] =
          false;
    used_ -= count;
  }

  // The first cluster in [from, to) that starts `count` free clusters, all below `to`.
  std::optional<uint64_t> FindRun(uint64_t count, uint64_t from, uint64_t to) const {
    // For example, with count 3, clusters 10 and 11 free, 12 taken and 13 to 15 free, the run
    // resets at 12 and the search returns 13.
    from = std::max(from, first_);
    to = std::min(to, end_);
    uint64_t run = 0;
    for (uint64_t c = from; c < to; ++c) {
      run = Taken(c) ? 0 : run + 1;
      if (run == count) return c + 1 - count;
    }
    return std::nullopt;
  }

  // Anywhere, from a random cluster on, wrapping round once.
  std::optional<uint64_t> FindAnywhere(uint64_t count) {
    const uint64_t from = first_ + random_.Below(end_ - first_);
    if (auto at = FindRun(count, from, end_)) return at;
    // The second search ends at from + count, so a run starting just below from and reaching past
    // it is still found. Together the two searches try every start once.
    return FindRun(count, first_, from + count);
  }

  // Order matters: PlaceNext moves to the next place by adding one modulo 3.
  enum class TPlace { Near, Far, Below };

  // Where a piece of `count` clusters goes after the previous piece
  // [prevFirst, prevEnd): never right behind it (that would be one piece).
  std::optional<uint64_t> FindAfter(TPlace place, uint64_t count, uint64_t prevFirst,
                                    uint64_t prevEnd) {
    switch (place) {
      case TPlace::Near:
        // The search starts 1 to 8 clusters past the previous end, so at least one cluster
        // separates the pieces. The limit keeps the new run's start within kNearClusters of that
        // end.
        return FindRun(count, prevEnd + 1 + random_.Below(8), prevEnd + kNearClusters + count);
      case TPlace::Far: {
        const uint64_t from =
            prevEnd + kFarClusters +
            random_.Below(std::max<uint64_t>(1, (end_ - std::min(end_, prevEnd)) / 2));
        if (auto at = FindRun(count, from, end_)) return at;
        return FindRun(count, prevEnd + kFarClusters, end_);
      }
      case TPlace::Below: {
        // Far below where there is room, else anywhere below.
        if (prevFirst > first_ + kFarClusters + count) {
          const uint64_t top = prevFirst - kFarClusters;
          if (auto at = FindRun(count, first_ + random_.Below(top - first_), top)) return at;
          if (auto at = FindRun(count, first_, top)) return at;
        }
        // Because to is prevFirst - 1 and exclusive, the new run ends at least one cluster below
        // prevFirst, so the two pieces never join.
        if (prevFirst < first_ + 1) return std::nullopt;
        return FindRun(count, first_ + random_.Below(prevFirst - first_), prevFirst - 1);
      }
    }
    return std::nullopt;
  }

  // serial_ starts at 0, so the first picture is IMG_1001.JPG.
  std::string NextName() { return "DCIM/100CARD/IMG_" + std::to_string(1000 + ++serial_) + ".JPG"; }

  void Record(const TMadePicture& picture, const std::vector<TPiece>& pieces,
              const std::string& kind, const std::string& extra) {
    const std::string name = NextName();
    const std::string expect = pieces.size() == 1   ? "saved"
                               : pieces.size() == 2 ? "rebuilt"
                                                    : "best-effort";
    std::string note = "kind=" + kind + ", " + picture.note;
    if (pieces.size() > 1) note += ", " + std::to_string(pieces.size()) + " pieces";
    note += extra;
    entries_.push_back(TPieceManifestEntry{name, expect, picture.bytes.size(),
                                           Sha256Hex(picture.bytes.data(), picture.bytes.size()),
                                           pieces, note});
    // Embedded pictures are listed where they lie (their host is whole).
    for (const TEmbedded& e : picture.embedded) {
      // Hosts with embedded pictures are only placed whole, in PlaceNext's whole branch. For a
      // host at offset 1,000,000 with a preview found at byte 5000, the embedded entry's piece
      // starts at 1,005,000.
      const std::vector<uint64_t> at = FindAll(picture.bytes, e.bytes);
      if (at.empty() || pieces.size() != 1)
        throw std::logic_error("an embedded picture went missing");
      entries_.push_back(TPieceManifestEntry{name + "#" + e.kind.substr(9),
                                             "embedded",
                                             e.bytes.size(),
                                             Sha256Hex(e.bytes.data(), e.bytes.size()),
                                             {TPiece{pieces[0].offset + at[0], e.bytes.size()}},
                                             "kind=" + e.kind + ", inside " + name});
    }
    // The last recorded picture becomes the source of foreign image data for FillFree.
    recent_ = picture.bytes;
  }

  // Cluster counts of the pieces: the first cut inside the wanted scan of a
  // progressive picture, the others anywhere. Empty when no cut fits.
  std::vector<uint64_t> CutPieces(const TMadePicture& picture, size_t pieceCount, bool dcScan,
                                  bool& cutInDc) {
    const uint64_t clusters = ClustersFor(picture.bytes.size(), ClusterSize());
    // Each piece needs at least one cluster.
    if (clusters < pieceCount) return {};
    std::vector<uint64_t> cuts;
    cutInDc = false;
    if (picture.progressive) {
      const std::vector<TScanData> scans = ScanDataRanges(picture.bytes);
      std::vector<std::pair<size_t, uint64_t>> inside;  // scan, cut
      for (size_t s = 0; s < scans.size(); ++s)
        for (uint64_t k = 1; k < clusters; ++k)
          if (k * ClusterSize() > scans[s].begin && k * ClusterSize() < scans[s].end)
            inside.emplace_back(s, k);
      std::vector<std::pair<size_t, uint64_t>> wanted;
      for (const auto& choice : inside)
        if ((choice.first == 0) == dcScan) wanted.push_back(choice);
      if (wanted.empty()) wanted = inside;
      if (wanted.empty()) return {};
      const auto& chosen = wanted[random_.Below(wanted.size())];
      cuts.push_back(chosen.second);
      cutInDc = chosen.first == 0;
    }
    // The remaining cuts are distinct random cluster boundaries from 1 to clusters - 1, drawn up
    // to 1000 times.
    for (int tries = 0; cuts.size() < pieceCount - 1 && tries < 1000; ++tries) {
      const uint64_t cut = 1 + random_.Below(clusters - 1);
      if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
    }
    if (cuts.size() < pieceCount - 1) return {};
    std::sort(cuts.begin(), cuts.end());
    std::vector<uint64_t> counts;
    uint64_t done = 0;
    // For 10 clusters with cuts {3, 7}, the counts become 3, 4 and 3.
    for (uint64_t cut : cuts) {
      counts.push_back(cut - done);
      done = cut;
    }
    counts.push_back(clusters - done);
    return counts;
  }

  bool PlaceNext() {
    if (used_ >= budget_) return false;
    const bool inPieces = static_cast<int>(random_.Below(100)) < recipe_.inPiecesPercent;
    if (!inPieces) {
      TEmbed embed = TEmbed::None;
      if (static_cast<int>(random_.Below(100)) < recipe_.embeddedPercent)
        embed = random_.Below(2) ? TEmbed::Photoshop : TEmbed::MakerNote;
      const TMadePicture picture = NewPicture(random_, recipe_.minMegapixels, recipe_.maxMegapixels,
                                              random_.Below(8) == 0, embed);
      const uint64_t clusters = ClustersFor(picture.bytes.size(), ClusterSize());
      const std::optional<uint64_t> at = FindAnywhere(clusters);
      if (!at) return false;
      Take(*at, clusters);
      Record(picture, {card_.WriteClusters(*at, picture.bytes)}, "whole", "");
      return true;
    }
    // The kinds in pieces, in turn, so that a small card holds each.
    static const char* const kTurns[] = {"two-near", "two-far", "below",          "three",
                                         "two-far",  "below",   "progressive-dc", "four",
                                         "two-near", "two-far", "progressive-ac", "below"};
    // turn_ advances even when this placement later fails, so the rotation moves on regardless.
    const std::string planned = kTurns[turn_++ % std::size(kTurns)];
    const bool progressive = planned.starts_with("progressive");
    const bool dc = planned == "progressive-dc";
    // A DC scan is a small part of the picture: for a cluster boundary to
    // fall in it, the picture must be large (larger than the recipe's
    // largest, if need be), the more so with large clusters.
    const double dcSize = ClusterSize() >= 16384 ? 4.0 : 2.0;
    const double minMp = dc ? std::max(recipe_.minMegapixels, dcSize) : recipe_.minMegapixels;
    const double maxMp = dc ? std::max(recipe_.maxMegapixels, dcSize + 1) : recipe_.maxMegapixels;
    const TMadePicture picture = NewPicture(random_, minMp, maxMp, progressive, TEmbed::None);
    const size_t pieceCount = planned == "three" ? 3 : planned == "four" ? 4 : 2;
    bool cutInDc = false;
    const std::vector<uint64_t> counts = CutPieces(picture, pieceCount, dc, cutInDc);
    // Returning true counts this as a made picture in Run, although nothing was placed.
    if (counts.empty()) return true;  // too small for its pieces: try the next picture

    std::vector<uint64_t> firsts;
    const std::optional<uint64_t> start = FindAnywhere(counts[0]);
    if (!start) return false;
    firsts.push_back(*start);
    Take(*start, counts[0]);
    std::string extra;
    for (size_t i = 1; i < counts.size(); ++i) {
      TPlace place = planned == "two-near"  ? TPlace::Near
                     : planned == "two-far" ? TPlace::Far
                     : planned == "below"   ? TPlace::Below
                                            : static_cast<TPlace>(random_.Below(3));
      std::optional<uint64_t> at;
      // Each of the three places is tried once, starting from the planned one.
      for (int k = 0; k < 3 && !at;
           ++k, place = static_cast<TPlace>((static_cast<int>(place) + 1) % 3))
        at = FindAfter(place, counts[i], firsts.back(), firsts.back() + counts[i - 1]);
      if (!at) {
        // No room left for it: the card is as full as it gets.
        for (size_t j = 0; j < firsts.size(); ++j) Release(firsts[j], counts[j]);
        return false;
      }
      firsts.push_back(*at);
      Take(*at, counts[i]);
    }
    // All counts except the last are passed, so the last piece takes whatever WriteInPieces
    // leaves.
    std::vector<uint64_t> leading(counts.begin(), counts.end() - 1);
    const std::vector<TPiece> pieces = card_.WriteInPieces(picture.bytes, firsts, leading);
    if (progressive) extra = cutInDc ? ", broken in the DC scan" : ", broken in an AC scan";
    // The kind comes from the actual pieces, since a fallback place can give a different layout
    // than the planned one.
    Record(picture, pieces, KindOfLayout(pieces, ClusterSize(), progressive, cutInDc), extra);
    return true;
  }

  // Other files take most of the card in runs; the pictures go into the
  // holes between them, next-fit from where the last one ended.
  void RunNearlyFull() {
    const double averageMp = (recipe_.minMegapixels + recipe_.maxMegapixels) / 2;
    // For example, 2 to 6 megapixels average 4, and 4 * 400e3 / 32768 gives 48 clusters.
    const uint64_t average = std::max<uint64_t>(
        2, static_cast<uint64_t>(averageMp * kBytesPerMegapixel / ClusterSize()));
    for (uint64_t c = first_; c < end_;) {
      // A hole is between average/2 and about 2 * average clusters long, and the other file that
      // follows is 1 to 2 * average clusters.
      const uint64_t hole = std::min(end_ - c, average / 2 + random_.Below(average * 3 / 2));
      c += hole;
      const uint64_t other = std::min(end_ - c, 1 + random_.Below(average * 2));
      // picture = false, so FillFree still writes old bytes into these clusters.
      Take(c, other, false);
      c += other;
    }
    const uint64_t othersUsed = used_;
    uint64_t cursor = first_ + random_.Below(end_ - first_);
    for (int made = 0; recipe_.pictures == 0 || made < recipe_.pictures; ++made) {
      const bool progressive = random_.Below(6) == 0;
      const TMadePicture picture = NewPicture(random_, recipe_.minMegapixels, recipe_.maxMegapixels,
                                              progressive, TEmbed::None);
      const uint64_t clusters = ClustersFor(picture.bytes.size(), ClusterSize());
      // Stopping once the free clusters cannot hold the whole picture means the next-fit loop
      // below always finishes.
      if (clusters > (end_ - first_) - used_) break;
      // Next fit: free clusters from the cursor on, wrapping round at the end.
      std::vector<uint64_t> firsts, counts;
      uint64_t wanted = clusters;
      bool wrapped = false;
      while (wanted > 0) {
        if (cursor >= end_) {
          cursor = first_;
          wrapped = true;
        }
        if (Taken(cursor)) {
          ++cursor;
          continue;
        }
        // A free cluster right after the current piece extends it. Otherwise a new piece starts,
        // so every taken cluster beyond a hole adds a piece.
        if (!firsts.empty() && firsts.back() + counts.back() == cursor)
          ++counts.back();
        else {
          firsts.push_back(cursor);
          counts.push_back(1);
        }
        Take(cursor, 1);
        ++cursor;
        --wanted;
      }
      std::vector<uint64_t> leading(counts.begin(), counts.end() - 1);
      const std::vector<TPiece> pieces = card_.WriteInPieces(picture.bytes, firsts, leading);
      bool inDc = false;
      if (progressive && pieces.size() > 1) {
        const std::vector<TScanData> scans = ScanDataRanges(picture.bytes);
        // The first piece's length is the picture byte where the break falls. The break is in the
        // DC scan when that byte lies inside scan 0's data.
        inDc = pieces[0].length > scans[0].begin && pieces[0].length < scans[0].end;
      }
      std::string extra;
      if (wrapped && pieces.size() > 1) extra += ", wrapped round the card's end";
      Record(picture, pieces, KindOfLayout(pieces, ClusterSize(), progressive, inDc), extra);
      // The budget is compared against the pictures' clusters only, not the other files'.
      if (used_ - othersUsed > budget_) break;
      // This stops at 98% use, since 49/50 of the clusters are taken.
      if (used_ * 50 >= (end_ - first_) * 49) break;  // nearly full
    }
  }

  // Old bytes in every cluster that holds no picture: zeros, text, random
  // bytes and the image data of other pictures, in runs.
  void FillFree() {
    // source is copied once here, before any fill is written.
    const std::vector<uint8_t> source = recent_;
    for (uint64_t c = first_; c < end_;) {
      if (picture_[static_cast<size_t>(c - first_)]) {
        ++c;
        continue;
      }
      uint64_t run = 1;
      // A run covers 1 to 40 consecutive clusters without a picture.
      const uint64_t longest = 1 + random_.Below(40);
      while (run < longest && c + run < end_ && !picture_[static_cast<size_t>(c + run - first_)])
        ++run;
      // The fill kind rotates through the first four TGapFill values.
      TGapFill fill = static_cast<TGapFill>(fillTurn_++ % 4);
      if (fill == TGapFill::ForeignImageData) {
        // This leaves out the picture's last two bytes.
        const size_t available = source.empty() ? 0 : source.size() - ImageDataStart(source) - 2;
        run = std::min<uint64_t>(run, available / ClusterSize());
        // When the source holds less than one cluster of image data, a single random cluster is
        // written instead.
        if (run == 0) {
          fill = TGapFill::Random;
          run = 1;
        }
      }
      card_.WriteClusters(
          c, MakeGapBytes(fill, static_cast<size_t>(run * ClusterSize()), random_.Next(), source));
      c += run;
    }
  }

  TClusterCard& card_;
  const TReachCardRecipe& recipe_;
  TSeededRandom random_;
  uint64_t first_ = 2, end_ = 2, budget_ = 0, used_ = 0;
  std::vector<bool> taken_, picture_;
  int serial_ = 0;
  unsigned turn_ = 0, fillTurn_ = 0;
  std::vector<uint8_t> recent_;
  std::vector<TPieceManifestEntry> entries_;
};

}  // namespace

// For example, "kind=two-far, 4000x3000 q85" gives "two-far", and "kind=whole" with no comma gives
// "whole".
std::string ReachKindOf(const std::string& note) {
  if (!note.starts_with("kind=")) return "";
  return note.substr(5, note.find(',') - 5);
}

std::vector<TScanData> ScanDataRanges(std::span<const uint8_t> jpeg) {
  std::vector<TScanData> scans;
  // Parsing starts after the two-byte start marker. Each segment's big-endian length counts its
  // own two length bytes, which is why at moves by 2 + length.
  size_t at = 2;
  while (at + 2 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) throw std::invalid_argument("the segments do not hold together");
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xD9) return scans;
    if (at + 4 > jpeg.size()) break;
    const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    at += 2 + length;
    if (marker != 0xDA) continue;
    // After the start-of-scan header, at points at the first byte of the scan's data.
    TScanData scan{at, at};
    while (at + 1 < jpeg.size()) {
      // A zero byte after FF and the restart markers D0 to D7 belong to the data. Any other marker
      // ends the scan, and the outer loop then reads that marker.
      if (jpeg[at] == 0xFF && jpeg[at + 1] != 0x00 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7))
        break;
      ++at;
    }
    scan.end = at;
    scans.push_back(scan);
  }
  // Running off the end without finding D9 throws.
  throw std::invalid_argument("the picture has no end marker");
}

std::vector<uint8_t> MakePhotoshopThumbnailSegment(const std::vector<uint8_t>& thumbnail, int width,
                                                   int height) {
  auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  // The resource's own header: format 1 (JFIF), size, row bytes, sizes,
  // 24 bits per pixel, one plane.
  std::vector<uint8_t> data;
  // Rows are padded to 32 bits. A width of 160 gives (3840 + 31) / 32 * 4 = 480 bytes.
  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 24 + 31) / 32 * 4;
  put32(data, 1);
  put32(data, static_cast<uint32_t>(width));
  put32(data, static_cast<uint32_t>(height));
  put32(data, rowBytes);
  put32(data, rowBytes * static_cast<uint32_t>(height));
  put32(data, static_cast<uint32_t>(thumbnail.size()));
  // These bytes give 24 bits per pixel and one plane.
  data.insert(data.end(), {0x00, 0x18, 0x00, 0x01});
  data.insert(data.end(), thumbnail.begin(), thumbnail.end());

  // A length of 14 keeps the terminating zero after the 13 visible characters.
  const std::string identifier("Photoshop 3.0", 14);
  std::vector<uint8_t> payload(identifier.begin(), identifier.end());
  // These are the resource type, resource id 0x040C, and an empty name padded to two bytes.
  payload.insert(payload.end(), {'8', 'B', 'I', 'M', 0x04, 0x0C, 0x00, 0x00});
  put32(payload, static_cast<uint32_t>(data.size()));
  payload.insert(payload.end(), data.begin(), data.end());
  // The resource data is padded to an even length.
  if (data.size() % 2) payload.push_back(0);
  // 0xED is the APP13 marker.
  return MakeSegment(0xED, payload);
}

std::vector<std::string> TReachCard::Comments() const {
  return {"placed with: volume at " + std::to_string(geometry.volumeStart) + ", data area at " +
          std::to_string(geometry.dataStart) + ", clusters of " +
          std::to_string(geometry.clusterSize) + " bytes, " +
          std::to_string(geometry.clusterCount) + " clusters"};
}

TReachCard MakeReachCard(const std::string& imagePath, const TReachCardRecipe& recipe) {
  if (recipe.inPiecesPercent < 0 || recipe.inPiecesPercent > 100 || recipe.embeddedPercent < 0 ||
      recipe.embeddedPercent > 100)
    throw std::invalid_argument("shares of pictures are percentages, 0 to 100");
  CheckMegapixelRange(recipe.minMegapixels, recipe.maxMegapixels);
  TClusterCard card(imagePath, recipe.format);
  TReachFiller filler(card, recipe);
  // The order matters. Placement and filling come first, then the folder, which needs the entries,
  // then Verify, which rereads everything after the last write. The entries are taken last.
  filler.Run();
  if (recipe.folderEntries) filler.WriteFolder();
  filler.Verify();
  return TReachCard{card.Geometry(), filler.TakeEntries()};
}

}  // namespace bw::testgen
