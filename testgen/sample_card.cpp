/*
 * Builds the sample card image in two passes. CardFiles lists the files in copy order with their
 * bytes. BuildCard formats an empty image with mkfs.fat, copies the files in one by one with
 * mtools, deletes the pictures, formats again and locates each picture's bytes in the image.
 * MakeSampleCard builds once with a guessed padding size, measures where the big picture landed,
 * resizes the padding by the difference and builds again. The final check throws unless the big
 * picture crosses the first block end.
 */
#include "testgen/sample_card.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "testgen/file_bytes.h"
#include "testgen/picture_generator.h"
#include "testgen/random_filler.h"
#include "testgen/run_program.h"
#include "testgen/sha256.h"
#include "testgen/temp_folder.h"

namespace bw::testgen {

namespace {

// The reader's block size, 50 MiB, so the 64 MiB card holds one full block and part of a second.
constexpr uint64_t kBlockSize = 52'428'800;

struct TCardFile {
  std::string folder;  // on the card, without leading slash
  std::string name;
  std::vector<uint8_t> bytes;
  bool picture = false;
  // Filled only for pictures whose recipe includes an EXIF segment; BuildCard copies them into the
  // manifest entry.
  std::string maker, software, date;
};

TCardFile Picture(std::string folder, std::string name, const TPictureRecipe& recipe) {
  TCardFile file{std::move(folder), std::move(name), MakePicture(recipe), true, {}, {}, {}};
  // Metadata is reported only when the recipe asks for an EXIF segment. The date also needs the
  // EXIF sub-directory and otherwise stays empty, even when a date is set.
  const bool hasExif = std::find(recipe.segments.begin(), recipe.segments.end(),
                                 TSegmentKind::Exif) != recipe.segments.end();
  if (hasExif) {
    file.maker = recipe.exif.make.value_or("");
    file.software = recipe.exif.software.value_or("");
    file.date = recipe.exif.exifIfd ? recipe.exif.dateTimeOriginal.value_or("") : "";
  }
  return file;
}

TPictureRecipe Sized(TPictureRecipe recipe, int width, int height, int quality) {
  recipe.width = width;
  recipe.height = height;
  recipe.quality = quality;
  return recipe;
}

// Gives the modify date and the original date the same value, sets no software tag, and seeds the
// thumbnail separately from the picture.
TExifRecipe Camera(std::string make, std::string model, bool bigEndian, std::string date,
                   std::string subSec, uint64_t seed) {
  TExifRecipe exif;
  exif.bigEndian = bigEndian;
  exif.make = std::move(make);
  exif.model = std::move(model);
  exif.software = std::nullopt;
  exif.modifyDate = date;
  exif.dateTimeOriginal = std::move(date);
  exif.subSecTimeOriginal = std::move(subSec);
  exif.thumbnail = true;
  exif.thumbnailSeed = seed;
  return exif;
}

TCardFile Binary(std::string folder, std::string name, size_t size, uint64_t seed) {
  TCardFile file{std::move(folder), std::move(name), std::vector<uint8_t>(size), false, {}, {}, {}};
  TSeededRandom random(seed);
  FillRandomWithoutPictureStarts(random, file.bytes.data(), file.bytes.size());
  return file;
}

TCardFile Text(std::string folder, std::string name, const std::string& text) {
  return TCardFile{std::move(folder),
                   std::move(name),
                   std::vector<uint8_t>(text.begin(), text.end()),
                   false,
                   {},
                   {},
                   {}};
}

const char* const kPaddingName = "CLIP0001.MTS";
const char* const kBigPictureName = "DCIM/100KESTR/KSTR0005.JPG";

// The card's files in the order they are copied, which is the order mtools
// lays them out on a fresh card. The video clip in front of the big picture
// is sized later (SizePadding).
std::vector<std::vector<TCardFile>> CardFiles() {
  std::vector<std::vector<TCardFile>> batches;

  batches.push_back(
      {Text("DOCS", "README.TXT", "Holiday card. Pictures in DCIM, edits in Pictures.\r\n"),
       Text("DOCS", "packing list.txt",
            "- charger\n- spare card\n- tripod\n- rain cover for the Kestrel\n")});

  // Camera 1: little-endian, maker note, interoperability directory.
  std::vector<TCardFile> kestrel;
  for (int i = 0; i < 3; ++i) {
    // Each i changes the day and minute digits and adds 37 to the sub-seconds, giving 100, 137 and
    // 174.
    TExifRecipe exif =
        Camera("Kestrel Optics", "KX-200", false,
               "2019:05:1" + std::to_string(7 + i) + " 14:0" + std::to_string(3 + i) + ":22",
               std::to_string(100 + 37 * i), 10 + i);
    exif.makerNote = true;
    exif.interop = true;
    kestrel.push_back(Picture("DCIM/100KESTR", "KSTR000" + std::to_string(1 + i) + ".JPG",
                              Sized(CameraPicture(exif, 100 + i), 1600, 1200, 88)));
  }
  TPictureRecipe progressive =
      Sized(CameraPicture(
                Camera("Kestrel Optics", "KX-200", false, "2019:06:01 08:15:00", "500", 13), 103),
            1280, 960, 90);
  progressive.progressive = true;
  kestrel.push_back(Picture("DCIM/100KESTR", "KSTR0004.JPG", progressive));
  batches.push_back(std::move(kestrel));

  // Camera 2: big-endian with GPS; one with restart markers, one with an ICC profile.
  std::vector<TCardFile> brightfield;
  for (int i = 0; i < 3; ++i) {
    TExifRecipe exif = Camera(
        "Brightfield", "BF Snap 7", true,
        "2021:08:0" + std::to_string(2 + i) + " 1" + std::to_string(i) + ":30:05", "07", 20 + i);
    exif.gps = true;
    TPictureRecipe recipe = Sized(CameraPicture(exif, 200 + i), 2048, 1536, 85);
    if (i == 1) recipe.restartInterval = 4;
    if (i == 2) recipe.segments = {TSegmentKind::Jfif, TSegmentKind::Icc, TSegmentKind::Exif};
    brightfield.push_back(
        Picture("DCIM/101BRGHT", "BF00010" + std::to_string(1 + i) + ".JPG", recipe));
  }
  batches.push_back(std::move(brightfield));

  // Edits: XMP before EXIF from an editor (no camera make), JFIF-only exports.
  std::vector<TCardFile> edits;
  TExifRecipe edited;
  edited.make = std::nullopt;
  edited.model = std::nullopt;
  edited.software = "PixelForge 3.2";
  edited.dateTimeOriginal = "2020:02:29 23:59:59";
  edited.subSecTimeOriginal = std::nullopt;
  TPictureRecipe xmpFirst = Sized(CameraPicture(edited, 300), 1200, 800, 92);
  xmpFirst.segments = {TSegmentKind::Xmp, TSegmentKind::Exif};
  edits.push_back(Picture("Pictures", "sunset edit.jpg", xmpFirst));
  TExifRecipe studio = edited;
  studio.software = "Lumen Studio 11.0";
  studio.bigEndian = true;
  studio.dateTimeOriginal = "2022:11:05 10:00:00";
  edits.push_back(
      Picture("Pictures", "portrait final.jpg", Sized(CameraPicture(studio, 301), 900, 1200, 90)));
  TPictureRecipe jfifOnly = Sized(TPictureRecipe{}, 800, 600, 80);
  jfifOnly.seed = 302;
  edits.push_back(Picture("Pictures", "web banner.jpg", jfifOnly));
  jfifOnly.seed = 303;
  edits.push_back(Picture("Pictures", "scan0001.jpg", Sized(jfifOnly, 1700, 2200, 75)));
  batches.push_back(std::move(edits));

  // Created empty; SizePadding gives it its length and bytes before each build, using the same
  // seed 400 so that equal sizes give equal bytes.
  batches.push_back({Binary("MISC", kPaddingName, 0, 400)});

  // The big one, over 5 MiB, which the padding puts across the first block end.
  TExifRecipe big = Camera("Kestrel Optics", "KX-200", false, "2019:07:04 21:45:10", "999", 14);
  big.makerNote = true;
  batches.push_back(
      {Picture("DCIM/100KESTR", "KSTR0005.JPG", Sized(CameraPicture(big, 104), 4000, 3000, 95))});

  // A phone: maker and camera app.
  std::vector<TCardFile> phone;
  for (int i = 0; i < 2; ++i) {
    TExifRecipe exif = Camera("Orrin Mobile", "Orrin 5 Pro", false,
                              "2023:12:2" + std::to_string(4 + i) + " 18:30:00", "250", 30 + i);
    exif.software = "Orrin Camera 2.1";
    phone.push_back(Picture("DCIM/102ORRIN", "IMG_000" + std::to_string(1 + i) + ".JPG",
                            Sized(CameraPicture(exif, 500 + i), 1500, 2000, 87)));
  }
  phone.push_back(Binary("MISC", "SETTINGS.DAT", 70'000, 401));
  batches.push_back(std::move(phone));
  return batches;
}

// mtools addresses the image named with -i as the drive "::".
std::string CardPath(const TCardFile& file) { return "::/" + file.folder + "/" + file.name; }

void CreateEmptyImage(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link is refused rather than its target being
  // replaced; a path that does not exist passes.
  if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    throw std::runtime_error(
        path + " exists and is not a regular file; the card image is written only to a file");
  // Removing and recreating the file gives a zero-filled file of exactly the card size, with no
  // bytes left over from an earlier image.
  std::filesystem::remove(path);
  WriteWholeFile(path, {});
  std::filesystem::resize_file(path, kSampleCardSize);
}

// Called twice per build with different volume ids and labels; the second call stands for the
// quick format, after which the directory tables no longer reach the copied bytes.
void Format(const std::string& image, const std::string& volumeId, const std::string& label) {
  // 512-byte clusters: a 64 MiB volume has enough of them for FAT32.
  RunProgram({"mkfs.fat", "-F", "32", "-S", "512", "-s", "1", "-n", label, "-i", volumeId, image});
}

// Every file with the padding name gets the new size and fresh bytes from seed 400, so two builds
// with the same size write identical padding.
void SizePadding(std::vector<std::vector<TCardFile>>& batches, size_t size) {
  for (auto& batch : batches)
    for (TCardFile& file : batch)
      if (file.name == kPaddingName) {
        file.bytes.resize(size);
        TSeededRandom random(400);
        FillRandomWithoutPictureStarts(random, file.bytes.data(), file.bytes.size());
      }
}

// Builds the card from the files and returns where each picture lies.
std::vector<TManifestEntry> BuildCard(const std::string& image,
                                      const std::vector<std::vector<TCardFile>>& batches,
                                      const std::string& scratch) {
  // Passed to every mtools call as SOURCE_DATE_EPOCH, so that the timestamps written to the card
  // do not depend on the clock.
  const std::vector<std::string> fixedTime{"SOURCE_DATE_EPOCH=1562269510"};

  CreateEmptyImage(image);
  Format(image, "4B5A0519", "KESTREL");
  // DCIM is listed first so that it exists before its sub-folders. The other folders follow in the
  // order they are first used, each only once, and a single mmd call creates them all in that
  // order.
  std::vector<std::string> folders{"::/DCIM"};
  for (const auto& batch : batches)
    for (const TCardFile& file : batch)
      if (std::find(folders.begin(), folders.end(), "::/" + file.folder) == folders.end())
        folders.push_back("::/" + file.folder);
  std::vector<std::string> makeFolders{"mmd", "-i", image};
  makeFolders.insert(makeFolders.end(), folders.begin(), folders.end());
  RunProgram(makeFolders, fixedTime);

  int serial = 0;
  for (const auto& batch : batches) {
    for (const TCardFile& file : batch) {
      // One scratch file per card file; the card name is given to mcopy
      // as the target, so the scratch name need not match it.
      const std::string source = scratch + "/" + std::to_string(serial++);
      WriteWholeFile(source, file.bytes);
      // -o overwrites without asking. Copying file by file in batch order is what decides where
      // each file lands on the freshly formatted card.
      RunProgram({"mcopy", "-i", image, "-o", source, CardPath(file)}, fixedTime);
    }
  }

  // The user deletes the pictures, then quick-formats the card.
  std::vector<std::string> deletion{"mdel", "-i", image};
  // Only the pictures are deleted, all of them in a single mdel call.
  for (const auto& batch : batches)
    for (const TCardFile& file : batch)
      if (file.picture) deletion.push_back(CardPath(file));
  RunProgram(deletion, fixedTime);
  Format(image, "2C1D0E7F", "NO NAME");

  // Every picture must still lie whole in the data area.
  const std::vector<uint8_t> bytes = ReadWholeFile(image);
  std::vector<TManifestEntry> pictures;
  for (const auto& batch : batches) {
    for (const TCardFile& file : batch) {
      if (!file.picture) continue;
      // Each picture must be found exactly once. Zero matches means its bytes are no longer
      // contiguous or were overwritten; two or more would make the offset ambiguous.
      const std::vector<uint64_t> found = FindAll(bytes, file.bytes);
      if (found.size() != 1)
        throw std::runtime_error(file.folder + "/" + file.name + " lies " +
                                 std::to_string(found.size()) +
                                 " times whole in the card image instead of once");
      // The manifest records the match's offset in the image, the length, the SHA-256 of the
      // bytes, the path on the card and the EXIF fields gathered in Picture.
      pictures.push_back(TManifestEntry{
          found[0], file.bytes.size(), Sha256Hex(file.bytes.data(), file.bytes.size()),
          file.folder + "/" + file.name, file.maker, file.software, file.date});
    }
  }
  return pictures;
}

}  // namespace

std::vector<TManifestEntry> MakeSampleCard(const std::string& path) {
  // Absolute, so that no name can pass for an option of the tools.
  const std::string imagePath = std::filesystem::absolute(path).string();
  TTempFolder scratch;  // the files mcopy takes
  // First build with a guessed padding, then move the big picture so that it
  // starts 2,000,000 bytes before the first block end: mtools allocates
  // clusters in order on a fresh card, so the padding shifts what follows.
  std::vector<std::vector<TCardFile>> batches = CardFiles();
  // 30 MiB, which is 31,457,280 bytes and a whole number of 512-byte clusters.
  const size_t guess = 30u << 20;
  SizePadding(batches, guess);
  std::vector<TManifestEntry> pictures = BuildCard(imagePath, batches, scratch.Path().string());
  auto big = std::find_if(pictures.begin(), pictures.end(),
                          [](const TManifestEntry& e) { return e.name == kBigPictureName; });
  // Example: if the first build puts the big picture at 45,000,000, shift is 50,428,800 −
  // 45,000,000 = 5,428,800. Truncated towards zero to whole 512-byte clusters this is 5,428,736,
  // so the padding becomes 36,886,016 bytes. A negative shift shrinks the padding the same way.
  const int64_t shift =
      static_cast<int64_t>(kBlockSize - 2'000'000) - static_cast<int64_t>(big->offset);
  const int64_t padding = static_cast<int64_t>(guess) + shift / 512 * 512;
  if (padding <= 0)
    throw std::runtime_error(
        "the sample card's files leave no room to place the big picture across the block end");
  SizePadding(batches, static_cast<size_t>(padding));
  pictures = BuildCard(imagePath, batches, scratch.Path().string());
  big = std::find_if(pictures.begin(), pictures.end(),
                     [](const TManifestEntry& e) { return e.name == kBigPictureName; });
  // The second build must place the picture so that it starts before the block end and ends after
  // it.
  if (!(big->offset < kBlockSize && big->offset + big->length > kBlockSize))
    throw std::runtime_error(
        "the big sample picture did not land across the first block end (offset " +
        std::to_string(big->offset) + ")");
  return pictures;
}

}  // namespace bw::testgen
