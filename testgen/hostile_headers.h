#pragma once
// Small inputs with hostile numbers in them, for the parsers of a card's
// bytes: a picture header whose multi-picture index points far outside its
// segment, and a disk whose partition table ends past the 64-bit range.

#include <cstdint>
#include <vector>

namespace bw::testgen {

// FF D8, an APP2 "MPF" segment whose index directory lies at `directory`
// (in the byte order asked for), then a tiny but well-formed baseline header
// up to the start of scan and a few bytes of image data.
std::vector<uint8_t> MultiPictureIndexHeader(uint32_t directory, bool bigEndian);

// A disk of `diskBytes` (at least 4 KiB) with a protective MBR and a GPT
// (512-byte sectors) holding one partition of sectors [first, last].
std::vector<uint8_t> GptDisk(uint64_t diskBytes, uint64_t first, uint64_t last);

}  // namespace bw::testgen
