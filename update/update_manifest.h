#pragma once
// update.ini: how many files an update brings, and for each (sections file01,
// file02, ...) its name in the program's folder, its address and whether it
// is started after the replacement. Read as an INI text: a byte-order mark
// selects UTF-8 or UTF-16, without one the bytes are Windows-1252.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct TUpdateEntry {
  std::string section;     // file01, file02, ...
  std::string localName;   // the file's plain name in the program's folder
  std::string remoteFile;  // where its new copy is downloaded from
  bool run = false;        // "run" = 1: started once replaced
};

struct TUpdateManifest {
  int32_t files = 0;                  // [main] files; missing or not a number: 0
  std::vector<TUpdateEntry> entries;  // one per listed file, in order, when files >= 1
};

// The section name of the file numbered `number` (from 1): "file%.2d".
std::string ManifestSection(int32_t number);

// Reads the manifest; when "files" is 1 or more, every entry is read and
// checked (names, addresses, duplicates) before any is used. Throws
// EUpdateFailed naming the first entry that does not pass.
TUpdateManifest ReadUpdateManifest(std::string_view bytes);

}  // namespace bw
