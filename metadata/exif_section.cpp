/*
 * Holds the tags of one directory sorted by ID, so that lookups are binary searches. Load builds
 * the list from a parsed directory and replaces the old contents. Find and FindTag search that
 * list.
 */
#include "metadata/exif_section.h"

#include <algorithm>

#include "metadata/tiff_parser.h"

namespace bw {

bool TExifSection::FindTag(uint16_t id, const TExifTag*& tag) const {
  // lower_bound needs tags_ sorted by ID, which Load's sort ensures. With duplicate IDs it lands
  // on the first one.
  const auto it =
      std::lower_bound(tags_.begin(), tags_.end(), id,
                       [](const TExifTag& t, uint16_t wanted) { return t.ID() < wanted; });
  tag = it != tags_.end() && it->ID() == id ? &*it : nullptr;
  return tag != nullptr;
}

const TExifTag* TExifSection::Find(uint16_t id) const {
  const TExifTag* tag = nullptr;
  FindTag(id, tag);
  return tag;
}

void TExifSection::Clear() {
  tags_.clear();
  loadFlags_ = {};
}

void TExifSection::Load(const TTiffParser& parser, const TTiffDirectory& directory) {
  Clear();
  loadFlags_ = directory.loadFlags;
  std::vector<TExifTag> tags;
  tags.reserve(directory.entries.size());
  for (const TTiffTagInfo& entry : directory.entries) {
    if (entry.IsValid()) {
      tags.emplace_back(kind_, entry.ID, entry.DataType, entry.ElementCount,
                        parser.ReadEntryData(entry), true, entry.DataOffset);
    } else {
      tags.emplace_back(kind_, entry.ID, tdUndefined, 0, std::vector<uint8_t>(), false,
                        entry.DataOffset);
    }
  }
  // stable_sort keeps the file order among duplicate IDs, so Find returns the one that came first
  // in the file.
  std::stable_sort(tags.begin(), tags.end(),
                   [](const TExifTag& a, const TExifTag& b) { return a.ID() < b.ID(); });
  tags_ = std::move(tags);
}

}  // namespace bw
