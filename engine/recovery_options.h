#pragma once
// What a scan is told when it is created: which volume, where the pictures
// go, which are kept and how they are filed. The numeric values of the origin
// filter and the sort mode are the bytes the settings and the job have always
// used.
#include <cstdint>
#include <optional>
#include <string>

#include "common/file_owner.h"

namespace bw {

// Which pictures are kept: every one, or only those whose EXIF data name a
// camera maker, a software, or either.
enum class TOriginFilter : uint8_t { All = 1, Camera = 2, Software = 4, CameraOrSoftware = 6 };

// Date folders: none, or one per day, month or year of capture. The values
// are the item indexes of the sort choice on the Settings page.
enum class TSortMode : uint8_t { None = 0, Day = 1, Month = 2, Year = 3 };

// Whether the filter keeps what `part` keeps (All, Camera or Software).
inline bool FilterHas(TOriginFilter filter, TOriginFilter part) {
  return (static_cast<uint8_t>(filter) & static_cast<uint8_t>(part)) != 0;
}

// The filter of the two check boxes of the Settings page.
TOriginFilter OriginFilterFromChecks(bool camera, bool software);
// The sort mode of an item index of the sort choice; throws
// std::out_of_range for anything but 0 to 3.
TSortMode SortModeFromItemIndex(int itemIndex);

struct TRecoveryOptions {
  // SourcePath (a block device or an image file) wins over DriveLetter when set.
  std::string DriveLetter;
  std::string SourcePath;
  std::string OutputFolder;  // ends with '/'
  TOriginFilter OriginFilter = TOriginFilter::All;
  TSortMode SortMode = TSortMode::None;
  // Bytes per read; 0 picks the largest sector multiple not above 50 MiB.
  uint32_t BlockSize = 0;
  // After the standard scan, look again for pictures it cannot save: other
  // first segments, and pictures stored in pieces.
  bool Deep = false;
  // Keep where every saved picture came from, for a report.
  bool Report = false;
  // Give pictures the names, folders and dates their directory entries kept.
  bool OriginalNames = false;
  // Who gets the folders and pictures the scan creates; none: the process's
  // own user.
  std::optional<TFileOwner> OutputOwner;
};

}  // namespace bw
