#pragma once
// The built-in sample: a 64 MiB FAT32 memory-card image (two 52,428,800-byte
// blocks of the reader) as a user leaves it after deleting the pictures and
// quick-formatting the card. The picture bytes are still in the data area;
// the file system no longer knows them.

#include <cstdint>
#include <string>
#include <vector>

#include "testgen/manifest.h"

namespace bw::testgen {

inline constexpr uint64_t kSampleCardSize = 64ull << 20;

// Writes the card image to `imagePath` (a regular file; an existing one is
// replaced, anything else is refused) and returns its pictures with their
// offsets in the image. The card holds pictures of three cameras and two
// editors with several dates — EXIF in both byte orders, JFIF-only ones,
// XMP first, ICC, progressive, restart markers, one of over 5 MiB lying
// across the first block end — and text and binary files. Uses mkfs.fat and
// mtools on the image file (no mounting). Checks before returning that every
// picture lies whole and contiguous in the image; throws std::runtime_error
// otherwise or when a tool fails.
std::vector<TManifestEntry> MakeSampleCard(const std::string& imagePath);

}  // namespace bw::testgen
