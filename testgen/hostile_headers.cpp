/*
 * Builds byte images that push parsers to their limits. One is a tiny JPEG whose multi-picture
 * index points at a caller-chosen directory offset. Another is a GPT disk with one partition. A
 * third is a JPEG whose frame header claims a chosen side length, and the last is a FAT32 card
 * carrying three such pictures at its quarter points.
 */
#include "testgen/hostile_headers.h"

#include <stdexcept>

#include "testgen/byte_order.h"
#include "testgen/cluster_card.h"
#include "testgen/image_encoder.h"
#include "testgen/partition_table.h"

namespace bw::testgen {
namespace {

void PutLe(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
  // Overwrites bytes in place and never grows the vector, so at + bytes must not exceed its size.
  for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

void Segment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& payload) {
  out.push_back(0xFF);
  out.push_back(marker);
  // The length field counts its own two bytes, so it is the payload size plus 2.
  Put16(out, static_cast<uint32_t>(payload.size() + 2), true);
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

std::vector<uint8_t> MultiPictureIndexHeader(uint32_t directory, bool bigEndian) {
  std::vector<uint8_t> out{0xFF, 0xD8};
  std::vector<uint8_t> mpf{'M', 'P', 'F', 0};
  if (bigEndian) {
    mpf.insert(mpf.end(), {'M', 'M', 0x00, 0x2A});
  } else {
    mpf.insert(mpf.end(), {'I', 'I', 0x2A, 0x00});
  }
  // The first-directory offset is written as given, so the caller can make it point anywhere,
  // including past the segment.
  Put32(mpf, directory, bigEndian);
  // What a real index holds at offset 8: a count of one entry, the entry.
  Put16(mpf, 1, bigEndian);
  Put16(mpf, 0xB002, bigEndian);
  Put16(mpf, 7, bigEndian);
  Put32(mpf, 16, bigEndian);
  Put32(mpf, 22, bigEndian);
  mpf.resize(mpf.size() + 16, 0);
  Segment(out, 0xE2, mpf);
  std::vector<uint8_t> quant{0x00};
  quant.resize(65, 1);
  // A table with 8-bit precision and destination 0, holding 64 quantizer values of 1.
  Segment(out, 0xDB, quant);
  Segment(out, 0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});  // 8 x 8, one component
  std::vector<uint8_t> dc{0x00, 1};  // one code of length 1: category 0
  dc.resize(17, 0);
  dc.push_back(0);
  Segment(out, 0xC4, dc);
  std::vector<uint8_t> ac{0x10, 1};  // one code of length 1: end of block
  ac.resize(17 + 1, 0);
  ac[17] = 0x00;
  Segment(out, 0xC4, ac);
  // One component using tables 0 and 0, spectral range 0 to 63, and no successive approximation.
  Segment(out, 0xDA, {1, 1, 0x00, 0, 63, 0});
  out.insert(out.end(), {0x3F, 0xFF, 0xD9});  // DC 0, end of block, filled with ones
  return out;
}

std::vector<uint8_t> GptDisk(uint64_t diskBytes, uint64_t first, uint64_t last) {
  // The header sits at 512 and four 128-byte entries fill 1024 to 1535, so smaller disks cannot
  // hold them.
  if (diskBytes < 4096) throw std::invalid_argument("a GPT disk needs 4 KiB at least");
  std::vector<uint8_t> disk(diskBytes, 0);
  // The protective MBR: one partition of type EE over the disk.
  disk[446 + 4] = 0xEE;
  PutLe(disk, 446 + 8, 1, 4);
  // The protective partition starts at LBA 1 and claims the largest 32-bit sector count.
  PutLe(disk, 446 + 12, 0xFFFFFFFF, 4);
  disk[510] = 0x55;
  disk[511] = 0xAA;
  // The GPT header in sector 1, its entries from sector 2.
  const size_t header = 512, entries = 1024;
  const char signature[] = "EFI PART";
  for (size_t i = 0; i < 8; ++i) disk[header + i] = static_cast<uint8_t>(signature[i]);
  PutLe(disk, header + 8, 0x00010000, 4);
  PutLe(disk, header + 12, 92, 4);
  PutLe(disk, header + 24, 1, 8);
  PutLe(disk, header + 72, 2, 8);
  // Four entries of 128 bytes, starting at LBA 2.
  PutLe(disk, header + 80, 4, 4);
  PutLe(disk, header + 84, 128, 4);
  disk[entries] = 0xA2;  // a partition type that is not all zeros
  // The one partition's first and last LBA, taken as given without checks.
  PutLe(disk, entries + 32, first, 8);
  PutLe(disk, entries + 40, last, 8);
  // The entries' CRC goes in first, because the header CRC also covers that field; the header CRC
  // field is still zero while it is computed.
  PutLe(disk, header + 88, Crc32(disk.data() + entries, 4 * 128), 4);
  PutLe(disk, header + 16, Crc32(disk.data() + header, 92), 4);
  return disk;
}

std::vector<uint8_t> HugeFramePicture(uint64_t seed, uint16_t side) {
  TImageRecipe recipe;
  recipe.width = 320;
  recipe.height = 304;
  recipe.quality = 92;
  recipe.greyscale = true;
  recipe.fineTexture = true;
  recipe.seed = seed;
  std::vector<uint8_t> encoded = EncodeImage(recipe);
  std::vector<uint8_t> out{0xFF, 0xD8};
  Segment(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  // Skips the encoder's own start-of-image marker, so the JFIF segment follows the new one
  // directly.
  out.insert(out.end(), encoded.begin() + 2, encoded.end());
  for (size_t i = 2; i + 9 < out.size(); ++i) {
    if (out[i] == 0xFF && out[i + 1] == 0xC0) {
      // Baseline frame header: the height sits at marker+5 and the width at marker+7, each
      // big-endian. The loop bound keeps both in range.
      for (size_t k = 5; k < 9; k += 2) {  // height, then width
        out[i + k] = static_cast<uint8_t>(side >> 8);
        out[i + k + 1] = static_cast<uint8_t>(side);
      }
      return out;
    }
  }
  throw std::runtime_error("the encoder wrote no baseline frame header");
}

void WriteHugeFrameCard(const std::string& imagePath, uint64_t diskBytes) {
  TCardFormat format;
  format.fileSystem = TCardFileSystem::Fat32;
  format.clusterSize = 4096;
  format.diskSize = diskBytes;
  TClusterCard card(imagePath, format);
  const uint64_t clusters = card.Geometry().clusterCount;
  for (uint64_t k = 1; k <= 3; ++k)
    card.WriteClusters(2 + clusters * k / 4, HugeFramePicture(k));
}

}  // namespace bw::testgen
