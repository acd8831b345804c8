#pragma once
// The list of pictures placed in a generated image, so that tests, the demo
// and the benchmark can check that every one came back byte for byte.
//
// Text file, one picture a line, tab-separated, '#' lines are comments:
//   offset  length  sha256  name  maker  software  date
// offset and length in bytes (decimal) of the picture inside the image;
// sha256 as sha256sum prints it; "-" stands for an empty text field.

#include <cstdint>
#include <string>
#include <vector>

namespace bw::testgen {

struct TManifestEntry {
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string sha256;
  std::string name;      // file name on the card, or "pool-N" in a bench image
  std::string maker;     // EXIF Make, empty when none
  std::string software;  // EXIF Software, empty when none
  std::string date;      // EXIF DateTimeOriginal "YYYY:MM:DD HH:MM:SS", empty when none
};

// Throws std::runtime_error when the file cannot be written or read, or a
// line is malformed (its number is in the message).
void WriteManifest(const std::string& path, const std::vector<TManifestEntry>& entries);
std::vector<TManifestEntry> ReadManifest(const std::string& path);

}  // namespace bw::testgen
