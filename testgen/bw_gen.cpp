// bw-gen: writes generated pictures, the sample card and the benchmark image.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>

#include "testgen/bench_image.h"
#include "testgen/file_bytes.h"
#include "testgen/fragmented_card.h"
#include "testgen/hostile_headers.h"
#include "testgen/picture_generator.h"
#include "testgen/reach_card.h"
#include "testgen/sample_card.h"

using namespace bw::testgen;

namespace {

// Turns "xmp,exif" into {Xmp, Exif}, keeping the order, which is the order the segments appear in
// the file. An empty string gives no segments, and a trailing comma is ignored. An empty name
// between two commas, or any unknown name, throws a ValidationError.
std::vector<TSegmentKind> ParseSegments(const std::string& text) {
  static const std::map<std::string, TSegmentKind> kNames{{"jfif", TSegmentKind::Jfif},
                                                          {"exif", TSegmentKind::Exif},
                                                          {"xmp", TSegmentKind::Xmp},
                                                          {"icc", TSegmentKind::Icc}};
  std::vector<TSegmentKind> segments;
  size_t start = 0;
  while (start < text.size()) {
    // find returns npos when no comma is left; min clamps it to the end so the last name is taken
    // whole.
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string name = text.substr(start, end - start);
    const auto found = kNames.find(name);
    if (found == kNames.end())
      throw CLI::ValidationError("--segments",
                                 "unknown segment \"" + name + "\" (jfif, exif, xmp, icc)");
    segments.push_back(found->second);
    // end + 1 skips the comma. After the last name it passes text.size() and ends the loop.
    start = end + 1;
  }
  return segments;
}

// The elapsed seconds use the steady clock, so the timing in the summary lines is unaffected by
// changes to the system clock.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Generates JPEG pictures, a sample memory card and a benchmark image for Brindlewick"};
  // Exactly one subcommand is demanded, so exactly one of the branches below runs.
  app.require_subcommand(1);

  // picture
  auto* picture = app.add_subcommand("picture", "Write one generated JPEG picture");
  std::string pictureOut;
  // The options below write straight into this recipe's fields during parsing. The EXIF strings go
  // through locals first, because an empty string has to become an absent value.
  TPictureRecipe recipe;
  // The default writes JFIF then EXIF. Passing an empty --segments gives a picture with no header
  // segments at all.
  std::string segments = "jfif,exif";
  // These defaults give each EXIF text a value unless the user passes an empty string to leave the
  // tag out.
  std::string make = "Kestrel Optics", model = "KX-200", software, date = "2019:05:17 14:03:22",
              subSec = "042";
  picture->add_option("OUT", pictureOut, "Output file")->required();
  // The same 1 to 20000 pixel range applies to --height below.
  picture->add_option("--width", recipe.width, "Width in pixels")->check(CLI::Range(1, 20000));
  picture->add_option("--height", recipe.height, "Height in pixels")->check(CLI::Range(1, 20000));
  picture->add_option("--quality", recipe.quality, "JPEG quality 1..100")
      ->check(CLI::Range(1, 100));
  picture->add_flag("--progressive", recipe.progressive,
                    "Progressive scans instead of one baseline scan");
  picture->add_option("--restart", recipe.restartInterval, "Restart interval in MCUs (0: none)")
      ->check(CLI::Range(0, 65535));
  // The seed also sets the thumbnail's seed below, as seed + 1.
  picture->add_option("--seed", recipe.seed, "Seed of the image content");
  picture->add_option(
      "--segments", segments,
      "Header segments in file order, comma-separated: jfif, exif, xmp, icc (empty: none)");
  picture->add_flag("--big-endian", recipe.exif.bigEndian, "EXIF in Motorola byte order (MM)");
  picture->add_option("--make", make, "EXIF Make (empty: left out)");
  picture->add_option("--model", model, "EXIF Model (empty: left out)");
  picture->add_option("--software", software, "EXIF Software (empty: left out)");
  picture->add_option("--date", date,
                      "EXIF DateTimeOriginal, YYYY:MM:DD HH:MM:SS (empty: left out)");
  picture->add_option("--subsec", subSec, "EXIF SubSecTimeOriginal (empty: left out)");
  picture->add_flag("--gps", recipe.exif.gps, "Add a GPS directory");
  picture->add_flag("--interop", recipe.exif.interop, "Add an interoperability directory");
  picture->add_flag("--maker-note", recipe.exif.makerNote, "Add a maker note");
  picture->add_flag("--thumbnail", recipe.exif.thumbnail, "Add IFD1 with a JPEG thumbnail");

  // card
  auto* card = app.add_subcommand(
      "card",
      "Write the sample FAT32 card image (64 MiB), pictures deleted and card quick-formatted");
  std::string cardOut, cardManifest;
  card->add_option("OUT", cardOut, "Output image file")->required();
  card->add_option("--manifest", cardManifest, "Where to write the list of pictures")->required();

  // bench-image
  auto* bench = app.add_subcommand(
      "bench-image",
      "Write the benchmark image: pictures about a tenth of it between random bytes");
  // The size stays text until after parsing, so that ParseByteSize can accept suffixes such as
  // 512M.
  std::string benchOut, benchManifest, benchSize = "2G";
  TBenchImageRecipe benchRecipe;
  bench->add_option("OUT", benchOut, "Output image file")->required();
  bench->add_option("--size", benchSize, "Image size: bytes or with K, M, G (binary)")
      ->capture_default_str();
  bench->add_option("--seed", benchRecipe.seed, "Seed of the layout and the pictures")
      ->capture_default_str();
  bench->add_option("--manifest", benchManifest, "Where to write the list of placed pictures")
      ->required();

  // fragmented-card
  auto* fragmented = app.add_subcommand(
      "fragmented-card",
      "Write a FAT or exFAT card image with some pictures in pieces, and where each piece lies");
  // The sizes are kept as text and converted after parsing. An empty reformatCluster means no
  // second format.
  std::string fragmentedOut, fragmentedManifest, fragmentedSize = "256M", fileSystem = "fat32",
                                                 cluster = "4K", reformatCluster, table = "none";
  TFragmentedCardRecipe fragmentedRecipe;
  fragmented->add_option("OUT", fragmentedOut, "Output image file")->required();
  fragmented->add_option("--manifest", fragmentedManifest, "Where to write the list of pictures")
      ->required();
  fragmented->add_option("--size", fragmentedSize, "Card size: bytes or with K, M, G (binary)")
      ->capture_default_str();
  fragmented->add_option("--fs", fileSystem, "File system: fat12, fat16, fat32 or exfat")
      ->check(CLI::IsMember({"fat12", "fat16", "fat32", "exfat"}))
      ->capture_default_str();
  fragmented->add_option("--cluster", cluster, "Cluster size: bytes or with K, M")
      ->capture_default_str();
  fragmented->add_option("--partition", table, "Partition table in front: none, mbr or gpt")
      ->check(CLI::IsMember({"none", "mbr", "gpt"}))
      ->capture_default_str();
  fragmented->add_option("--reformat", reformatCluster,
                         "Quick-format the card again at the end with this cluster size");
  // 0 is allowed and means the card is filled to four fifths, as the help text says.
  fragmented
      ->add_option("--pictures", fragmentedRecipe.pictures,
                   "How many pictures (0: fill four fifths of the card)")
      ->check(CLI::NonNegativeNumber);
  fragmented
      ->add_option("--fragmented", fragmentedRecipe.fragmentedPercent,
                   "Percentage of pictures stored in pieces")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  fragmented->add_option("--min-mp", fragmentedRecipe.minMegapixels, "Smallest picture, megapixels")
      ->capture_default_str();
  fragmented->add_option("--max-mp", fragmentedRecipe.maxMegapixels, "Largest picture, megapixels")
      ->capture_default_str();
  fragmented->add_option("--seed", fragmentedRecipe.seed, "Seed of the layout and the pictures")
      ->capture_default_str();
  fragmented->add_flag("--extras", fragmentedRecipe.extras,
                       "Also pictures with other first segments, a picture with a preview and a "
                       "motion-JPEG clip");

  // reach-card
  auto* reach = app.add_subcommand(
      "reach-card",
      "Write a FAT or exFAT card image whose pictures' pieces lie anywhere (near, far, below the "
      "break; two to four pieces; progressive ones broken in any scan), with thumbnails and "
      "previews inside some pictures, and where each piece lies");
  std::string reachOut, reachManifest, reachSize = "256M", reachSystem = "fat32",
                                       reachCluster = "4K";
  TReachCardRecipe reachRecipe;
  reach->add_option("OUT", reachOut, "Output image file")->required();
  reach->add_option("--manifest", reachManifest, "Where to write the list of pictures")->required();
  reach->add_option("--size", reachSize, "Card size: bytes or with K, M, G (binary)")
      ->capture_default_str();
  reach->add_option("--fs", reachSystem, "File system: fat16, fat32 or exfat")
      ->check(CLI::IsMember({"fat16", "fat32", "exfat"}))
      ->capture_default_str();
  reach->add_option("--cluster", reachCluster, "Cluster size: bytes or with K, M")
      ->capture_default_str();
  reach
      ->add_option("--pictures", reachRecipe.pictures,
                   "How many pictures (0: fill four fifths of the card)")
      ->check(CLI::NonNegativeNumber);
  reach
      ->add_option("--fragmented", reachRecipe.inPiecesPercent,
                   "Percentage of pictures stored in pieces")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  reach
      ->add_option("--embedded", reachRecipe.embeddedPercent,
                   "Percentage of whole pictures with a thumbnail or preview inside")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  reach->add_option("--min-mp", reachRecipe.minMegapixels, "Smallest picture, megapixels")
      ->capture_default_str();
  reach->add_option("--max-mp", reachRecipe.maxMegapixels, "Largest picture, megapixels")
      ->capture_default_str();
  reach->add_option("--seed", reachRecipe.seed, "Seed of the layout and the pictures")
      ->capture_default_str();
  // These two flags bind straight to recipe booleans; their meaning lives in MakeReachCard.
  reach->add_flag("--nearly-full", reachRecipe.nearlyFull,
                  "Fill a card that other files nearly fill, next-fit, wrapping round its end");
  reach->add_flag("--entries", reachRecipe.folderEntries,
                  "Leave a folder of directory entries with each picture's first cluster and size");

  // huge-frame-card
  auto* hugeFrame = app.add_subcommand(
      "huge-frame-card",
      "Write a FAT32 card holding three small greyscale pictures whose frame header claims "
      "65535 x 65535 pixels (for the memory bound of the deep scan)");
  std::string hugeFrameOut, hugeFrameSize = "64M";
  hugeFrame->add_option("OUT", hugeFrameOut, "Output image file")->required();
  hugeFrame->add_option("--size", hugeFrameSize, "Card size: bytes or with K, M, G (binary)")
      ->capture_default_str();

  // On a parse error, --help or a missing subcommand, this macro returns from main with CLI11's
  // exit code. Nothing after it runs in those cases.
  CLI11_PARSE(app, argc, argv);

  try {
    const auto start = std::chrono::steady_clock::now();
    // A subcommand pointer converts to true when that subcommand was given on the command line.
    if (*picture) {
      recipe.segments = ParseSegments(segments);
      // An empty option value becomes an absent value, so the picture generator leaves that EXIF
      // tag out.
      auto optional = [](const std::string& text) {
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
      };
      recipe.exif.make = optional(make);
      recipe.exif.model = optional(model);
      recipe.exif.software = optional(software);
      recipe.exif.dateTimeOriginal = optional(date);
      recipe.exif.subSecTimeOriginal = optional(subSec);
      // Uses the same seed + 1 rule as the benchmark pool, so one --seed fixes both the picture
      // and its thumbnail.
      recipe.exif.thumbnailSeed = recipe.seed + 1;
      const std::vector<uint8_t> bytes = MakePicture(recipe);
      WriteWholeFile(pictureOut, bytes);
      std::printf("%s: %zu bytes\n", pictureOut.c_str(), bytes.size());
    } else if (*card) {
      const std::vector<TManifestEntry> pictures = MakeSampleCard(cardOut);
      WriteManifest(cardManifest, pictures);
      std::printf("%s: %zu pictures on a 64 MiB card, deleted and formatted (%.1f s)\n",
                  cardOut.c_str(), pictures.size(), SecondsSince(start));
    } else if (*fragmented) {
      static const std::map<std::string, TCardFileSystem> kSystems{
          {"fat12", TCardFileSystem::Fat12},
          {"fat16", TCardFileSystem::Fat16},
          {"fat32", TCardFileSystem::Fat32},
          {"exfat", TCardFileSystem::ExFat}};
      static const std::map<std::string, TPartitionTable> kTables{{"none", TPartitionTable::None},
                                                                  {"mbr", TPartitionTable::Mbr},
                                                                  {"gpt", TPartitionTable::Gpt}};
      // at() cannot miss here: CLI::IsMember already limited --fs and --partition to these keys.
      fragmentedRecipe.format.fileSystem = kSystems.at(fileSystem);
      fragmentedRecipe.format.table = kTables.at(table);
      fragmentedRecipe.format.diskSize = ParseByteSize(fragmentedSize);
      // ParseByteSize reports bad text as std::invalid_argument, which lands in the std::exception
      // handler below.
      fragmentedRecipe.format.clusterSize = static_cast<uint32_t>(ParseByteSize(cluster));
      // The cluster size for --reformat is passed only when it was given. Otherwise the recipe
      // keeps its own default.
      if (!reformatCluster.empty())
        fragmentedRecipe.reformatClusterSize =
            static_cast<uint32_t>(ParseByteSize(reformatCluster));
      // This local `card` shadows the card subcommand pointer, but only inside this branch.
      const TFragmentedCard card = MakeFragmentedCard(fragmentedOut, fragmentedRecipe);
      WritePieceManifest(fragmentedManifest, card.Comments(), card.pictures);
      std::map<std::string, int> counts;
      // Counts pictures per expected outcome. std::map gives the summary in sorted key order, for
      // example "3 broken, 17 whole".
      for (const TPieceManifestEntry& e : card.pictures) ++counts[e.expect];
      std::string summary;
      for (const auto& [expect, count] : counts)
        summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + expect;
      std::printf("%s: %zu pictures (%s) on a %s card with %u-byte clusters (%.1f s)\n",
                  fragmentedOut.c_str(), card.pictures.size(), summary.c_str(), fileSystem.c_str(),
                  card.placed.clusterSize, SecondsSince(start));
    } else if (*reach) {
      // FAT12 is left out because --fs for this subcommand allows only these three values.
      static const std::map<std::string, TCardFileSystem> kReachSystems{
          {"fat16", TCardFileSystem::Fat16},
          {"fat32", TCardFileSystem::Fat32},
          {"exfat", TCardFileSystem::ExFat}};
      reachRecipe.format.fileSystem = kReachSystems.at(reachSystem);
      reachRecipe.format.diskSize = ParseByteSize(reachSize);
      reachRecipe.format.clusterSize = static_cast<uint32_t>(ParseByteSize(reachCluster));
      const TReachCard made = MakeReachCard(reachOut, reachRecipe);
      WritePieceManifest(reachManifest, made.Comments(), made.pictures);
      std::map<std::string, int> kinds;
      // Groups the pictures by the kind ReachKindOf derives from each manifest note.
      for (const TPieceManifestEntry& e : made.pictures) ++kinds[ReachKindOf(e.note)];
      std::string summary;
      for (const auto& [kind, count] : kinds)
        summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
      std::printf("%s: %s on a %s card with %u-byte clusters (%.1f s)\n", reachOut.c_str(),
                  summary.c_str(), reachSystem.c_str(), made.geometry.clusterSize,
                  SecondsSince(start));
    } else if (*hugeFrame) {
      // The size is checked by ParseByteSize before the card is written; the message then reports
      // one picture's size.
      WriteHugeFrameCard(hugeFrameOut, ParseByteSize(hugeFrameSize));
      std::printf("%s: three %zu-byte pictures claiming 65535 x 65535 pixels\n",
                  hugeFrameOut.c_str(), HugeFramePicture(1).size());
    } else if (*bench) {
      // Only the size is converted here; the seed came straight from --seed and the other recipe
      // fields keep their defaults.
      benchRecipe.size = ParseByteSize(benchSize);
      const std::vector<TManifestEntry> pictures = MakeBenchImage(benchOut, benchRecipe);
      uint64_t total = 0;
      for (const TManifestEntry& e : pictures) total += e.length;
      WriteManifest(benchManifest, pictures);
      // The share is guarded against a zero image size, which would otherwise divide by zero. For
      // example, 200 MiB of pictures in a 2 GiB image prints about 9.8 %.
      std::printf("%s: %zu pictures, %.1f %% of %llu bytes (%.1f s)\n", benchOut.c_str(),
                  pictures.size(),
                  benchRecipe.size
                      ? 100.0 * static_cast<double>(total) / static_cast<double>(benchRecipe.size)
                      : 0.0,
                  static_cast<unsigned long long>(benchRecipe.size), SecondsSince(start));
    }
  } catch (const CLI::Error& error) {
    // CLI errors raised after parsing, such as the ValidationError from ParseSegments, get CLI11's
    // usual message and exit code.
    return app.exit(error);
  } catch (const std::exception& error) {
    // Every other failure, such as a bad size or a file that cannot be written, is reported on one
    // line and exits with status 1.
    std::fprintf(stderr, "bw-gen: %s\n", error.what());
    return 1;
  }
  return 0;
}
