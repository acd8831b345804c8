#pragma once
// An INI file held in memory: read whole when the object is made, changed in
// memory, and written whole anew by UpdateFile. Section names and keys match
// without regard to the case of ASCII letters; a write keeps the spelling
// already present. Text is UTF-8 inside; the file keeps the encoding it was
// read in, and a new file is Windows-1252 without a byte-order mark.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_owner.h"
#include "settings/ini_text.h"
#include "settings/text_file_encoding.h"

namespace bw {

class TMemIniFile {
 public:
  // Reads the file when it exists; a missing file is an empty content.
  // Throws ESettingsFileError (Read) when the file exists but cannot be read.
  explicit TMemIniFile(std::string fileName);

  struct TStartEmpty {};
  // Starts empty without looking at the file.
  TMemIniFile(std::string fileName, TStartEmpty);

  const std::string& FileName() const { return fileName_; }
  TTextEncoding Encoding() const { return encoding_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Decimal, or hexadecimal after "0x", "0X" or "$"; anything else gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  // True when the integer value is not 0.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // The section and the entry are added at the end when they are new. Line
  // breaks, and '=' in a key, would change what a later read finds: they are
  // refused with std::invalid_argument.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" or "0"

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // its keys

  // The content as UpdateFile writes it, before encoding.
  std::string Text() const { return FormatIniText(sections_); }

  // Writes the whole content to the file. Throws ESettingsFileError (Write).
  void UpdateFile() const;
  // Who gets the file (and its folders) when a write creates it.
  void SetNewFileOwner(std::optional<TFileOwner> owner) { newFileOwner_ = owner; }

 private:
  const TIniEntry* FindEntry(std::string_view section, std::string_view key) const;

  std::string fileName_;
  TTextEncoding encoding_ = TTextEncoding::Ansi;
  TIniSections sections_;
  std::optional<TFileOwner> newFileOwner_;
};

}  // namespace bw
