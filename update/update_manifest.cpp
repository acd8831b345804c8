/*
 * Parses update.ini into a manifest. The bytes are decoded and split into INI sections, and each
 * numbered file section is read through the lookup helpers. Each entry then passes the name,
 * address and content checks before it is kept. Section and key names match without regard to
 * case, and the limits on file count and total size throw at the first breach.
 */
#include "update/update_manifest.h"

#include <cstdio>
#include <optional>
#include <set>

#include "common/same_text.h"
#include "common/str_to_int.h"
#include "settings/ini_text.h"
#include "settings/text_file_encoding.h"
#include "update/update_error.h"
#include "update/update_names.h"

namespace bw {
namespace {

std::optional<std::string> FindValue(const TIniSections& sections, std::string_view section,
                                     std::string_view key) {
  // Only the first section of that name is searched: a key missing there counts as missing, even
  // if a later section of the same name holds it.
  for (const TIniSection& s : sections) {
    if (!SameText(s.name, section)) continue;
    for (const TIniEntry& entry : s.entries)
      if (SameText(entry.key, key)) return entry.value;
    return std::nullopt;
  }
  return std::nullopt;
}

std::string ReadString(const TIniSections& sections, std::string_view section,
                       std::string_view key) {
  return FindValue(sections, section, key).value_or(std::string());
}

int32_t ReadInteger(const TIniSections& sections, std::string_view section, std::string_view key) {
  const std::optional<std::string> value = FindValue(sections, section, key);
  // A missing value, or one that is not a number, reads as 0.
  return value ? TryStrToInt(*value).value_or(0) : 0;
}

}  // namespace

std::string ManifestSection(int32_t number) {
  char name[32];
  // %.2d pads to at least two digits: 1 gives file01, 64 gives file64, 100 would give file100.
  std::snprintf(name, sizeof name, "file%.2d", static_cast<int>(number));
  return name;
}

namespace {

TFileContent ReadContent(const TIniSections& sections, const TUpdateEntry& entry) {
  const auto refuse = [&entry](const std::string& why) {
    throw EUpdateFailed("the update lists " + entry.localName + " " + why);
  };
  TFileContent content;
  const std::string size = ReadString(sections, entry.section, "size");
  // At most twelve decimal digits and nothing else, so stoull can neither throw nor overflow; a
  // sign or spaces are refused.
  if (size.empty() || size.size() > 12 ||
      size.find_first_not_of("0123456789") != std::string::npos)
    refuse("without a size in bytes");
  content.size = std::stoull(size);
  if (content.size == 0) refuse("with a size of 0");
  if (content.size > kMaxUpdateBytes) refuse("with a size over what an update may bring");
  const std::optional<std::string> blake = FindValue(sections, entry.section, "blake2b");
  const std::optional<std::string> sha = FindValue(sections, entry.section, "sha256");
  // Both present or both missing is refused, so each entry names exactly one hash kind.
  if (blake.has_value() == sha.has_value()) refuse("without exactly one hash (blake2b or sha256)");
  content.hashKind = blake ? EHashKind::Blake2b512 : EHashKind::Sha256;
  std::optional<std::vector<uint8_t>> hash = ParseHexHash(blake ? *blake : *sha, content.hashKind);
  if (!hash) refuse("with a hash that is not one");
  content.hash = std::move(*hash);
  return content;
}

}  // namespace

TUpdateManifest ReadUpdateManifest(std::string_view bytes) {
  const TIniSections sections = ParseIniText(DecodeTextFile(bytes).text);
  TUpdateManifest manifest;
  manifest.files = ReadInteger(sections, "main", "files");
  manifest.version = ReadString(sections, "main", "version");
  // A count of zero or below reads no entries and leaves the list empty.
  if (manifest.files > kMaxListedFiles)
    throw EUpdateFailed("the update lists " + std::to_string(manifest.files) +
                        " files; at most " + std::to_string(kMaxListedFiles) + " are taken");
  std::set<std::string> names;
  uint64_t total = 0;
  // An entry that is missing fails its name check.
  for (int32_t i = 1; i <= manifest.files; ++i) {
    TUpdateEntry entry;
    entry.section = ManifestSection(i);
    entry.localName = ReadString(sections, entry.section, "localname");
    entry.remoteFile = ReadString(sections, entry.section, "remotefile");
    // Only run = 1 marks a file to start; any other value, or none, does not.
    entry.run = ReadInteger(sections, entry.section, "run") == 1;
    // names collects each checked name, so a duplicate in a later entry is caught.
    CheckLocalName(entry.localName, names);
    CheckRemoteAddress(entry.remoteFile);
    entry.content = ReadContent(sections, entry);
    // The running total is checked after each entry: two files of 600 MiB fail at the second,
    // since 1200 MiB is over the 1 GiB cap.
    total += entry.content.size;
    if (total > kMaxUpdateBytes)
      throw EUpdateFailed("the update's files are larger together than an update may be");
    manifest.entries.push_back(std::move(entry));
  }
  return manifest;
}

std::string VersionWithoutLineEnd(std::string_view text) {
  // Only one line end is dropped: "1.2\r\n" gives "1.2", "1.2\n\n" gives "1.2\n", and a lone "\r"
  // stays.
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  }
  return std::string(text);
}

}  // namespace bw
