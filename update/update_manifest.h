#pragma once
// update.ini: the version an update is for, how many files it brings, and for
// each (sections file01, file02, ...) its name in the program's folder, its
// address, whether it is started after the replacement, its size and its
// hash. Read as an INI text: a byte-order mark selects UTF-8 or UTF-16,
// without one the bytes are Windows-1252. Only a manifest whose signature
// holds is ever read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/content_hash.h"

namespace bw {

// What one update may bring, checked before the first download.
inline constexpr int32_t kMaxListedFiles = 64;
inline constexpr uint64_t kMaxUpdateBytes = 1ull << 30;
inline constexpr uint64_t kMaxManifestBytes = 64 * 1024;

struct TUpdateEntry {
  std::string section;     // file01, file02, ...
  std::string localName;   // the file's plain name in the program's folder
  std::string remoteFile;  // where its new copy is downloaded from
  bool run = false;        // "run" = 1: started once replaced
  TFileContent content;    // "size" and "blake2b" or "sha256"
};

struct TUpdateManifest {
  int32_t files = 0;                  // [main] files; missing or not a number: 0
  std::string version;                // [main] version: the version text it is for
  std::vector<TUpdateEntry> entries;  // one per listed file, in order, when files >= 1
};

// The section name of the file numbered `number` (from 1): "file%.2d".
std::string ManifestSection(int32_t number);

// Reads the manifest; when "files" is 1 or more, every entry is read and
// checked (names, addresses, duplicates, sizes, hashes) and the counts and
// the total size are held to their limits before any is used. Throws
// EUpdateFailed naming the first thing that does not pass.
TUpdateManifest ReadUpdateManifest(std::string_view bytes);

// The version text of version.txt as the manifest names it: one line end
// after it (LF or CR LF) is not part of it.
std::string VersionWithoutLineEnd(std::string_view text);

}  // namespace bw
