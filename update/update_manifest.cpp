#include "update/update_manifest.h"

#include <cstdio>
#include <optional>
#include <set>

#include "common/same_text.h"
#include "common/str_to_int.h"
#include "settings/ini_text.h"
#include "settings/text_file_encoding.h"
#include "update/update_names.h"

namespace bw {
namespace {

std::optional<std::string> FindValue(const TIniSections& sections, std::string_view section,
                                     std::string_view key) {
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
  return value ? TryStrToInt(*value).value_or(0) : 0;
}

}  // namespace

std::string ManifestSection(int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "file%.2d", static_cast<int>(number));
  return name;
}

TUpdateManifest ReadUpdateManifest(std::string_view bytes) {
  const TIniSections sections = ParseIniText(DecodeTextFile(bytes).text);
  TUpdateManifest manifest;
  manifest.files = ReadInteger(sections, "main", "files");
  std::set<std::string> names;
  // An entry that is missing fails its name check, so a "files" far beyond
  // the sections present ends at the first gap.
  for (int32_t i = 1; i <= manifest.files; ++i) {
    TUpdateEntry entry;
    entry.section = ManifestSection(i);
    entry.localName = ReadString(sections, entry.section, "localname");
    entry.remoteFile = ReadString(sections, entry.section, "remotefile");
    entry.run = ReadInteger(sections, entry.section, "run") == 1;
    CheckLocalName(entry.localName, names);
    CheckRemoteAddress(entry.remoteFile);
    manifest.entries.push_back(std::move(entry));
  }
  return manifest;
}

}  // namespace bw
