#pragma once
// The tags of one TIFF directory, kept in ascending ID order.
#include <cstdint>
#include <vector>

#include "metadata/exif_tag.h"
#include "metadata/tiff_types.h"

namespace bw {

class TTiffParser;

class TExifSection {
 public:
  explicit TExifSection(TSectionKind kind) : kind_(kind) {}

  TSectionKind Kind() const { return kind_; }
  TDirectoryLoadFlags LoadFlags() const { return loadFlags_; }
  const std::vector<TExifTag>& Tags() const { return tags_; }
  size_t Count() const { return tags_.size(); }
  bool Empty() const { return tags_.empty(); }

  // True and the first tag with that ID, else false and null.
  bool FindTag(uint16_t id, const TExifTag*& tag) const;
  const TExifTag* Find(uint16_t id) const;

  // Drops the tags and the load flags.
  void Clear();
  // Replaces the contents with the entries of `directory` (invalid entries
  // become UNDEFINED tags without data) and sorts them by ID.
  void Load(const TTiffParser& parser, const TTiffDirectory& directory);

 private:
  TSectionKind kind_;
  TDirectoryLoadFlags loadFlags_;
  std::vector<TExifTag> tags_;
};

}  // namespace bw
