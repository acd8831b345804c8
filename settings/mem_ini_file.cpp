/*
 * Implements the in-memory INI. The constructor reads the whole file, decodes it and parses it
 * into sections. Reads and writes then work on sections_ alone, and UpdateFile formats the
 * content, encodes it in the encoding the file was read in and replaces the file through
 * ReplaceFileContents. Lookups go through FindSectionIn and FindEntry, which return the first
 * case-insensitive match, so a repeated key in one section hides the later ones.
 */
#include "settings/mem_ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "common/same_text.h"
#include "common/str_to_int.h"
#include "settings/replace_file.h"
#include "settings/settings_file_error.h"

namespace bw {
namespace {

// The file's bytes; a missing file is no bytes at all.
std::string ReadWholeFile(const std::string& path) {
  auto fail = [&path](int error) {
    throw ESettingsFileError(ESettingsFileError::TAction::Read, path, error);
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR means a part of the path is a regular file; this is treated like a missing settings
    // file, so the object starts empty.
    if (errno == ENOENT || errno == ENOTDIR) return {};  // no such file
    fail(errno);
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // EINTR retries the read; any other failure closes the descriptor before throwing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      fail(error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void CheckWritable(std::string_view section, std::string_view key, std::string_view value) {
  auto breaksLine = [](std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
  };
  // Key "a=b" with value "c" would be written as "a=b=c" and read back as key "a" with value
  // "b=c".
  if (breaksLine(section) || breaksLine(key) || breaksLine(value) ||
      key.find('=') != std::string_view::npos) {
    throw std::invalid_argument("a settings entry may hold no line break and its key no '='");
  }
}

// The section of that name, with the constness of the sections it is looked for in.
template <typename Sections>
auto* FindSectionIn(Sections& sections, std::string_view name) {
  // The pointer type follows from front(), so const sections give a const TIniSection* and mutable
  // ones a writable pointer; one template serves both FindEntry and WriteString.
  decltype(&sections.front()) found = nullptr;
  for (auto& candidate : sections) {
    if (SameText(candidate.name, name)) {
      found = &candidate;
      break;
    }
  }
  return found;
}

}  // namespace

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  // Decoding comes before parsing so that the parser always sees UTF-8; the detected encoding is
  // kept for UpdateFile.
  TDecodedText decoded = DecodeTextFile(ReadWholeFile(fileName_));
  encoding_ = decoded.encoding;
  sections_ = ParseIniText(decoded.text);
}

TMemIniFile::TMemIniFile(std::string fileName, TStartEmpty) : fileName_(std::move(fileName)) {}

const TIniEntry* TMemIniFile::FindEntry(std::string_view section, std::string_view key) const {
  const TIniSection* found = FindSectionIn(sections_, section);
  if (!found) return nullptr;
  for (const TIniEntry& entry : found->entries) {
    if (SameText(entry.key, key)) return &entry;
  }
  return nullptr;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  const TIniEntry* entry = FindEntry(section, key);
  return std::string(entry ? std::string_view(entry->value) : defaultValue);
}

int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                                 int32_t defaultValue) const {
  const TIniEntry* entry = FindEntry(section, key);
  if (!entry) return defaultValue;
  // A value that is present but not a number, such as "yes", gives defaultValue, not 0.
  return TryStrToInt(entry->value).value_or(defaultValue);
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  // The default travels as 1 or 0, so an absent or unparsable entry returns defaultValue, while a
  // stored "2" or "-1" reads as true.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  CheckWritable(section, key, value);
  TIniSection* found = FindSectionIn(sections_, section);
  if (!found) found = &sections_.emplace_back(TIniSection{std::string(section), {}});
  for (TIniEntry& entry : found->entries) {
    if (SameText(entry.key, key)) {
      // An existing entry keeps its key spelling and its position, and a line that had no '='
      // gains one.
      entry.value = value;
      entry.hasSeparator = true;
      return;
    }
  }
  found->entries.push_back({std::string(key), std::string(value), true});
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TMemIniFile::SectionExists(std::string_view section) const {
  return FindSectionIn(sections_, section) != nullptr;
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const TIniSection& section : sections_) names.push_back(section.name);
  return names;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const TIniSection* found = FindSectionIn(sections_, section)) {
    for (const TIniEntry& entry : found->entries) keys.push_back(entry.key);
  }
  return keys;
}

void TMemIniFile::UpdateFile() const {
  ReplaceFileContents(fileName_, EncodeTextFile(Text(), encoding_), newFileOwner_);
}

}  // namespace bw
