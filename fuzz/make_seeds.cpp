// Writes the seed corpus of the fuzz targets: small generated pictures laid
// out as cameras and editors write them, and their EXIF blocks alone; with a
// second folder, the deep scan's seeds and first regression inputs too.
//   bw_fuzz_seeds <dir> [<deep dir>]   writes <dir>/pictures/*, <dir>/exif_blocks/*,
//                                      <deep dir>/volumes/*, <deep dir>/regressions/*
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testgen/exif_writer.h"
#include "testgen/file_bytes.h"
#include "testgen/hostile_headers.h"
#include "testgen/jpeg_segments.h"
#include "testgen/picture_generator.h"

using namespace bw::testgen;

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <output folder> [<deep output folder>]\n", argv[0]);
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
  if (argc == 3) {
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
