#pragma once
// One tag of the store: its ID, type, element count and value bytes (kept in
// little-endian order whatever the block's byte order), and its text form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/tiff_types.h"

namespace bw {

class TExifTag {
 public:
  TExifTag(TSectionKind section, uint16_t id, uint16_t dataType, int32_t elementCount,
           std::vector<uint8_t> data, bool dataValid, int64_t sourceDataOffset);

  uint16_t ID() const { return id_; }
  uint16_t DataType() const { return dataType_; }
  int32_t ElementCount() const { return elementCount_; }
  const std::vector<uint8_t>& Data() const { return data_; }
  // Whether the directory entry had a valid type and size with its data inside the block.
  bool DataValid() const { return dataValid_; }
  int64_t SourceDataOffset() const { return sourceDataOffset_; }
  TSectionKind Section() const { return section_; }

  // The value as UTF-8 text: ASCII through Windows-1252, UNDEFINED as hex
  // digits, numbers in decimal, several elements as comma text. Computed once.
  const std::string& ToString() const;

  // The text of an ASCII tag without its terminator (and without the zero
  // bytes before a terminator), or empty for any other tag.
  std::string AsPlainText() const;
  // The same bytes before code-page conversion.
  std::string_view PlainBytes() const;

 private:
  std::string MakeText() const;

  TSectionKind section_;
  uint16_t id_;
  uint16_t dataType_;
  int32_t elementCount_;
  std::vector<uint8_t> data_;
  bool dataValid_;
  int64_t sourceDataOffset_;
  mutable std::optional<std::string> text_;
};

}  // namespace bw
