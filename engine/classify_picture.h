#pragma once
// Decides, from a picture's EXIF metadata, whether a carved picture is kept
// under the origin filter and in which date folder it goes.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/memory_stream.h"
#include "engine/recovery_options.h"
#include "metadata/exif_data.h"

namespace bw {

// The folder of kept pictures without a usable capture date when date folders
// are on; the storage step applies it.
inline constexpr std::string_view kUnknownDateFolder = "Unknown Date/";

struct TPictureClassification {
  bool keep = true;
  // "2019-05-01/", "2019-05/" or "2019/"; empty when sorting is off or the
  // picture has no usable capture date.
  std::string dateFolder;
  // The reader failed on the picture's metadata; what it had loaded before
  // the failure was still used.
  bool metadataUnreadable = false;
};

// The metadata reader is cleared again afterwards. Errors other than the reader's own (out of
// memory) pass through.
TPictureClassification ClassifyPicture(TExifData& exifData, TMemoryStream& picture,
                                       TOriginFilter originFilter, TSortMode sortMode);

}  // namespace bw
