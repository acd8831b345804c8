#pragma once
// Small inputs with hostile numbers in them, for the parsers of a card's
// bytes: a picture header whose multi-picture index points far outside its
// segment, and a disk whose partition table ends past the 64-bit range.

#include <cstdint>
#include <string>
#include <vector>

namespace bw::testgen {

// FF D8, an APP2 "MPF" segment whose index directory lies at `directory`
// (in the byte order asked for), then a tiny but well-formed baseline header
// up to the start of scan and a few bytes of image data.
std::vector<uint8_t> MultiPictureIndexHeader(uint32_t directory, bool bigEndian);

// A disk of `diskBytes` (at least 4 KiB) with a protective MBR and a GPT
// (512-byte sectors) holding one partition of sectors [first, last].
std::vector<uint8_t> GptDisk(uint64_t diskBytes, uint64_t first, uint64_t last);

// A small greyscale JFIF picture (about 34 KB of real image data) whose frame
// header claims `side` x `side` pixels (65,535 by default; libjpeg reads up
// to 65,500).
std::vector<uint8_t> HugeFramePicture(uint64_t seed, uint16_t side = 65535);

// A FAT32 card of `diskBytes` with 4 KiB clusters holding three copies of
// HugeFramePicture on cluster starts (needs mkfs.fat).
void WriteHugeFrameCard(const std::string& imagePath, uint64_t diskBytes);

}  // namespace bw::testgen
