// Writes the seed corpus of the fuzz targets: small generated pictures laid
// out as cameras and editors write them, and their EXIF blocks alone; with a
// second folder, the deep scan's seeds and first regression inputs too; with
// a third, directory clusters for the directory-entry parsers.
//   bw_fuzz_seeds <dir> [<deep dir> [<names dir>]]
//       writes <dir>/pictures/*, <dir>/exif_blocks/*, <deep dir>/volumes/*,
//       <deep dir>/regressions/*, <names dir>/*
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testgen/dir_entry_writer.h"
#include "testgen/exif_writer.h"
#include "testgen/file_bytes.h"
#include "testgen/hostile_headers.h"
#include "testgen/jpeg_segments.h"
#include "testgen/picture_generator.h"

using namespace bw::testgen;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s <output folder> [<deep output folder> [<names output folder>]]\n",
                 argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "pictures");
  std::filesystem::create_directories(root / "exif_blocks");

  struct Seed {
    const char* name;
    TPictureRecipe recipe;
  };
  std::vector<Seed> seeds;
  auto small = [](TExifRecipe exif, uint64_t seed) {
    TPictureRecipe recipe = CameraPicture(exif, seed);
    recipe.width = 16;
    recipe.height = 16;
    recipe.quality = 50;
    return recipe;
  };
  TExifRecipe plain;
  seeds.push_back({"camera_le", small(plain, 1)});
  TExifRecipe full;
  full.bigEndian = true;
  full.software = "PixelForge 3.2";
  full.interop = full.makerNote = full.gps = full.thumbnail = true;
  full.subSecTimeOriginal = "5";
  seeds.push_back({"full_be_thumbnail", small(full, 2)});
  TPictureRecipe xmp = small(plain, 3);
  xmp.segments = {TSegmentKind::Xmp, TSegmentKind::Icc, TSegmentKind::Exif};
  seeds.push_back({"xmp_icc_exif", xmp});
  TExifRecipe cut = plain;
  cut.ifd0CountOverride = 500;
  seeds.push_back({"ifd0_count_500", small(cut, 4)});
  TExifRecipe offset = plain;
  offset.ifd0OffsetOverride = 60000;
  seeds.push_back({"ifd0_out_of_range", small(offset, 5)});
  TExifRecipe swapped = full;
  swapped.headerOverride = std::vector<uint8_t>{'I', 'I', 0x00, 0x2A};
  swapped.thumbnail = false;
  seeds.push_back({"ii_with_00_2a", small(swapped, 6)});
  TExifRecipe shortPointer = plain;
  shortPointer.extraIfd0Entries.push_back({0x8769, kTiffShort, 1, {0x08, 0x00}, {}});
  shortPointer.dateTimeOriginal = "2019:$A:17T14:03:22";
  seeds.push_back({"short_pointer_hex_date", small(shortPointer, 7)});

  for (const Seed& seed : seeds) {
    WriteWholeFile((root / "pictures" / (std::string(seed.name) + ".jpg")).string(),
                   MakePicture(seed.recipe));
    TExifRecipe exif = seed.recipe.exif;
    WriteWholeFile((root / "exif_blocks" / (std::string(seed.name) + ".exif")).string(),
                   MakeExifBlock(exif));
  }
  if (argc == 4) {
    const std::filesystem::path names = argv[3];
    std::filesystem::create_directories(names);
    // A FAT sub-folder: its head, an 8.3 entry, a deleted one with a long name.
    std::vector<uint8_t> fat;
    AppendDotEntries(fat, 3, 0);
    TFatEntryFields file{"IMG_4711JPG", {}, 0x20, 5, 5000, FatDate(2024, 5, 1), FatTime(10, 20, 30), false};
    AppendFatEntry(fat, file);
    file = {"HOLIDA~1JPG", u"Holiday \u00e0 la mer.jpg", 0x20, 9, 7000, FatDate(2024, 5, 2),
            FatTime(11, 0, 0), true};
    AppendFatEntry(fat, file);
    fat.resize(1024, 0);
    WriteWholeFile((names / "fat_folder.dir").string(), fat);
    // exFAT entry sets: a contiguous folder and a deleted picture.
    std::vector<uint8_t> exfat;
    const uint32_t stamp = uint32_t{FatDate(2024, 1, 15)} << 16 | FatTime(12, 0, 0);
    AppendExFatEntrySet(exfat, {u"DCIM", 3, 8192, true, true, false, stamp, 0x88});
    AppendExFatEntrySet(exfat, {u"a rather long picture name.jpg", 6, 9000, false, false, true, stamp, 0});
    exfat.resize(1024, 0);
    WriteWholeFile((names / "exfat_sets.dir").string(), exfat);
  }
  if (argc >= 3) {
    const std::filesystem::path deep = argv[2];
    std::filesystem::create_directories(deep / "volumes");
    std::filesystem::create_directories(deep / "regressions");
    WriteWholeFile((deep / "volumes" / "gpt_one_partition.disk").string(), GptDisk(4096, 8, 7999));
    // A multi-picture index directory at 0xFFFFFFFE: a 32-bit sum wrapped to
    // 0 and the next read landed 4 GiB past the segment.
    WriteWholeFile((deep / "regressions" / "mpf_directory_wraps_le.jpg").string(),
                   MultiPictureIndexHeader(0xFFFFFFFE, false));
    WriteWholeFile((deep / "regressions" / "mpf_directory_wraps_be.jpg").string(),
                   MultiPictureIndexHeader(0xFFFFFFFE, true));
    // A partition whose last sector is the largest 64-bit number.
    WriteWholeFile((deep / "regressions" / "gpt_last_sector_wraps.disk").string(),
                   GptDisk(4096, 8, ~uint64_t{0}));
  }
  return 0;
}
