/*
 * Parses mountinfo lines into TMountEntry values and judges whether a mount is writable.
 * ReadMountTable takes six leading fields, skips the variable optional fields up to the "-"
 * separator, reads type, source and super options after it, and unescapes the path fields.
 * IsReadWrite looks for an exact "rw" item in the options.
 */
#include "platform/mount_table.h"

#include <fstream>
#include <sstream>

namespace bw {

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string Unescape(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits whose first is 0 to 3 is decoded, so "\040"
    // becomes a space; any other backslash is copied.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool HasOption(const std::string& options, const std::string& name) {
  std::istringstream in(options);
  std::string item;
  while (std::getline(in, item, ','))
    if (item == name) return true;
  return false;
}

}  // namespace

std::vector<TMountEntry> ReadMountTable(const std::string& mountInfoPath) {
  std::vector<TMountEntry> entries;
  std::ifstream in(mountInfoPath);
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    std::istringstream fields(line);
    std::string id, parent, majmin, root, mountPoint, options;
    // A line short of the six leading fields is skipped whole.
    if (!(fields >> id >> parent >> majmin >> root >> mountPoint >> options)) continue;
    std::string word;
    bool separator = false;
    while (fields >> word) {
      if (word == "-") {
        separator = true;
        break;
      }
    }
    if (!separator) continue;
    TMountEntry entry;
    if (!(fields >> entry.fsType >> entry.source)) continue;
    // The super options may be absent; they then stay empty and IsReadWrite falls back to the
    // mount options.
    fields >> entry.superOptions;
    const size_t colon = majmin.find(':');
    if (colon == std::string::npos) continue;
    // stoul throws on a non-numeric major or minor; such a line is skipped instead of ending the
    // read.
    try {
      entry.major = static_cast<unsigned>(std::stoul(majmin.substr(0, colon)));
      entry.minor = static_cast<unsigned>(std::stoul(majmin.substr(colon + 1)));
    } catch (const std::exception&) {
      continue;
    }
    entry.mountPoint = Unescape(mountPoint);
    entry.source = Unescape(entry.source);
    entry.mountOptions = options;
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool IsReadWrite(const TMountEntry& entry) {
  // Non-empty super options alone decide: mount "rw,relatime" over super "ro" gives false. Only an
  // exact item counts, so "rwx" does not match.
  const std::string& options = entry.superOptions.empty() ? entry.mountOptions : entry.superOptions;
  return HasOption(options, "rw");
}

}  // namespace bw
