#pragma once
// What the fuzz targets and the regression test do with one input: load it as
// a picture (twice, as a scan reuses the reader) and ask every question the
// engine asks. Only the reader's own errors are expected; anything else
// escapes, and a second load that differs from the first aborts.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/byte_view_stream.h"
#include "common/memory_stream.h"
#include "engine/classify_picture.h"
#include "metadata/exif_data.h"
#include "metadata/metadata_errors.h"

namespace bw::fuzz {

// Every text the engine could read from the loaded data, in one string.
inline std::string QueryEverything(const TExifData& data) {
  std::string all;
  for (int kind = 1; kind <= 6; ++kind) {
    for (const TExifTag& tag : data.Section(static_cast<TSectionKind>(kind)).Tags()) {
      all += tag.ToString();
      all += tag.AsPlainText();
      all.push_back(tag.DataValid() ? '1' : '0');
      all.push_back('|');
    }
  }
  const TDateTimeTagValue date = data.DateTimeOriginal();
  for (const char* format : {"yyyy-mm-dd\\", "yyyy-mm\\", "yyyy\\"})
    all += date.ToText(format) + "|";
  all += data.Empty() ? "E" : "N";
  all += std::to_string(data.Thumbnail().size());
  return all;
}

inline std::string LoadAndQuery(TExifData& data, TStream& stream) {
  std::string outcome;
  try {
    outcome = data.LoadFromGraphicStream(stream) ? "T" : "F";
  } catch (const EMetadataError&) {
    outcome = "X";
  }
  return outcome + QueryEverything(data);
}

inline void ExercisePicture(std::span<const uint8_t> bytes) {
  TExifData data;
  TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const std::string first = LoadAndQuery(data, stream);
  stream.Seek(0);
  const std::string second = LoadAndQuery(data, stream);
  if (first != second) std::abort();  // a load must not depend on the previous one
  // The same bytes through a stream without memory of its own (a copy is searched).
  TByteViewStream view(bytes);
  TExifData other;
  (void)LoadAndQuery(other, view);
  // And the engine's own step, with every filter and sort mode that touches the reader.
  for (const TOriginFilter filter : {TOriginFilter::All, TOriginFilter::CameraOrSoftware}) {
    (void)ClassifyPicture(data, stream, filter, TSortMode::Day);
    if (!data.Empty()) std::abort();  // the step leaves the reader cleared
  }
}

inline void ExerciseExifBlock(std::span<const uint8_t> bytes) {
  TExifData data;
  try {
    const auto ifd1 = data.ParseExifBlock(bytes);
    if (ifd1) {
      for (const TTiffTagInfo& entry : ifd1->entries) (void)entry.IsValid();
    }
  } catch (const EInvalidTiffData&) {
    if (!data.Empty()) std::abort();  // a failed parse leaves nothing behind
  }
  (void)QueryEverything(data);
  TByteViewStream stream(bytes);
  TExifData viaStream;
  try {
    (void)viaStream.ParseExifBlock(stream);
  } catch (const EInvalidTiffData&) {
  }
  if (QueryEverything(viaStream) != QueryEverything(data)) std::abort();
}

}  // namespace bw::fuzz
