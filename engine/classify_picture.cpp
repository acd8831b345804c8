#include "engine/classify_picture.h"

#include "common/trim.h"
#include "metadata/metadata_errors.h"

namespace bw {
namespace {

// Date formats of the sort modes 1..3; the trailing backslash becomes the
// folder separator.
constexpr std::string_view kDateFolderFormats[] = {"yyyy-mm-dd\\", "yyyy-mm\\", "yyyy\\"};

bool HasNonBlankTag(const TExifData& exifData, uint16_t id) {
  const TExifTag* tag = nullptr;
  return exifData.Section(TSectionKind::skMainImage).FindTag(id, tag) && tag->DataValid() &&
         !Trim(tag->ToString()).empty();
}

}  // namespace

TPictureClassification ClassifyPicture(TExifData& exifData, TMemoryStream& picture,
                                       TOriginFilter originFilter, TSortMode sortMode) {
  TPictureClassification result;
  if (!FilterHas(originFilter, TOriginFilter::All)) result.keep = false;

  picture.Seek(0);
  try {
    exifData.LoadFromGraphicStream(picture);
  } catch (const EMetadataError&) {
    // Carved pictures are often damaged: go on with what was loaded before
    // the failure instead of ending the scan.
    result.metadataUnreadable = true;
  }
  if (exifData.Empty()) {
    if (result.metadataUnreadable) exifData.Clear(true);
    return result;
  }

  if (!result.keep && FilterHas(originFilter, TOriginFilter::Camera) &&
      HasNonBlankTag(exifData, kTagMake))
    result.keep = true;
  if (!result.keep && FilterHas(originFilter, TOriginFilter::Software) &&
      HasNonBlankTag(exifData, kTagSoftware))
    result.keep = true;
  const auto sortIndex = static_cast<uint8_t>(sortMode);
  if (sortIndex >= 1 && sortIndex <= 3) {
    result.dateFolder = exifData.DateTimeOriginal().ToText(kDateFolderFormats[sortIndex - 1]);
    if (!result.dateFolder.empty() && result.dateFolder.back() == '\\')
      result.dateFolder.back() = '/';
  }
  exifData.Clear(true);
  return result;
}

}  // namespace bw
