#include "engine/names/dir_residue.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace bw {
namespace {

constexpr size_t kEntry = 32;
constexpr uint8_t kDeletedMark = 0xE5;
constexpr uint8_t kLongNameAttr = 0x0F;
constexpr uint8_t kDirectoryAttr = 0x10;
constexpr uint8_t kVolumeLabelAttr = 0x08;
constexpr int kMaxLongParts = 20;  // 255 characters, 13 per entry

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t{Le16(p)} | uint32_t{Le16(p + 2)} << 16; }
uint64_t Le64(const uint8_t* p) { return uint64_t{Le32(p)} | uint64_t{Le32(p + 4)} << 32; }

bool ValidFatDate(uint16_t date) {
  const int month = (date >> 5) & 15, day = date & 31;
  return month >= 1 && month <= 12 && day >= 1;
}
bool ValidFatTime(uint16_t time) {
  return (time >> 11) <= 23 && ((time >> 5) & 63) <= 59 && (time & 31) <= 29;
}
// Creation and access fields are optional: all zero is allowed.
bool FatStampOk(uint16_t date, uint16_t time) {
  return (date == 0 && time == 0) || (ValidFatDate(date) && ValidFatTime(time));
}

bool ShortNameByteOk(uint8_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 'a' && c <= 'z')) return false;
  return c >= 0x80 || std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

bool IsDotName(const uint8_t* e, int dots) {
  for (int i = 0; i < 11; ++i)
    if (e[i] != (i < dots ? '.' : ' ')) return false;
  return true;
}

bool ValidShortEntry(const uint8_t* e) {
  const uint8_t attr = e[11];
  if ((attr & 0xC0) != 0 || (e[12] & 0xE7) != 0 || e[13] > 199) return false;
  if (!FatStampOk(Le16(e + 16), Le16(e + 14)) || !FatStampOk(Le16(e + 24), Le16(e + 22)))
    return false;
  if (Le16(e + 18) != 0 && !ValidFatDate(Le16(e + 18))) return false;
  if (IsDotName(e, 1) || IsDotName(e, 2)) return (attr & kDirectoryAttr) != 0 && Le32(e + 28) == 0;
  if (e[0] == ' ') return false;
  for (int i = 0; i < 11; ++i)
    if (!ShortNameByteOk(e[i]) && !(i == 0 && (e[0] == kDeletedMark || e[0] == 0x05)))
      return false;
  if ((attr & kDirectoryAttr) != 0 && Le32(e + 28) != 0) return false;
  return true;
}

bool ValidLongEntry(const uint8_t* e) {
  if (e[11] != kLongNameAttr || e[12] != 0 || e[26] != 0 || e[27] != 0) return false;
  if (e[0] == kDeletedMark) return true;
  const int sequence = e[0] & 0x1F;
  return (e[0] & 0xA0) == 0 && sequence >= 1 && sequence <= kMaxLongParts;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 code units to UTF-8; stops at a NUL. Unpaired surrogates become
// U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    if (u == 0) break;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// The 8.3 name as "NAME.EXT", lower-cased where the entry says so. Bytes of
// the OEM code page above 0x7F become '_'.
std::string ShortName(const uint8_t* e, bool firstLost) {
  auto part = [&](int from, int to, bool lower) {
    std::string s;
    for (int i = from; i < to; ++i) {
      uint8_t c = e[i];
      if (i == 0 && firstLost) c = '?';
      if (c >= 0x80 || (i == 0 && c == 0x05)) c = '_';
      if (lower && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
      s += static_cast<char>(c);
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  std::string name = part(0, 8, e[12] & 0x08);
  const std::string ext = part(8, 11, e[12] & 0x10);
  if (!ext.empty()) name += '.' + ext;
  return name;
}

// The long name that the entries before an 8.3 entry spell, or "" when they
// do not belong to it. `pending` holds them in the order they were met.
std::string LongNameFor(const uint8_t* shortEntry, const TPendingLongName& run) {
  const std::vector<uint8_t>& pending = run.entries;
  const size_t parts = pending.size() / kEntry;
  if (parts == 0 || parts > kMaxLongParts) return {};
  const bool deleted = shortEntry[0] == kDeletedMark;
  const uint8_t sum = pending[13];
  for (size_t k = 0; k < parts; ++k) {
    const uint8_t* e = pending.data() + k * kEntry;
    if (e[13] != sum) return {};
    // In use: the first one met is the last part, marked 0x40; numbers count down.
    if (!deleted && (e[0] & 0x1F) != parts - k) return {};
    if (!deleted && ((e[0] & 0x40) != 0) != (k == 0)) return {};
    if (deleted && e[0] != kDeletedMark) return {};
  }
  uint8_t name[11];
  std::memcpy(name, shortEntry, 11);
  if (!deleted) {
    if (ShortNameChecksum(name) != sum) return {};
  } else {
    bool any = false;  // the first byte is lost: some first byte must give the sum
    for (int c = 0x20; c < 0x100 && !any; ++c) {
      name[0] = static_cast<uint8_t>(c);
      any = ShortNameByteOk(name[0]) && ShortNameChecksum(name) == sum;
    }
    if (!any) return {};
  }
  std::vector<uint16_t> units;
  static constexpr int kCharAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (size_t k = parts; k-- > 0;) {
    const uint8_t* e = pending.data() + k * kEntry;
    for (int at : kCharAt) {
      const uint16_t u = Le16(e + at);
      if (u == 0 || u == 0xFFFF) {
        units.push_back(0);
        break;
      }
      units.push_back(u);
    }
    if (!units.empty() && units.back() == 0) break;
  }
  // A deleted name lost its part numbers: when its entries may have been cut,
  // only the last part's end mark shows that none is missing.
  if (deleted && run.mayBeCut && (units.empty() || units.back() != 0)) return {};
  return Utf16ToUtf8(units);
}

}  // namespace

namespace {

// The calendar fields of a FAT date and time (years from 1980, two-second
// steps), with no time zone.
std::tm FatCalendarFields(uint16_t date, uint16_t time) {
  std::tm tm{};
  tm.tm_year = 80 + (date >> 9);
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  return tm;
}

}  // namespace

int64_t FatTimeToSeconds(uint16_t date, uint16_t time, uint8_t hundredths) {
  if (!ValidFatDate(date) || !ValidFatTime(time)) return kUnknownTime;
  std::tm tm = FatCalendarFields(date, time);
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return kUnknownTime;
  return static_cast<int64_t>(t) + hundredths / 100;
}

int64_t ExFatTimeToSeconds(uint32_t stamp, uint8_t tenMs, uint8_t utcOffset) {
  const uint16_t date = static_cast<uint16_t>(stamp >> 16), time = static_cast<uint16_t>(stamp);
  if (!ValidFatDate(date) || !ValidFatTime(time)) return kUnknownTime;
  if ((utcOffset & 0x80) == 0) return FatTimeToSeconds(date, time, tenMs);
  std::tm tm = FatCalendarFields(date, time);
  // Seven bits, signed, in quarter hours east of UTC.
  const int quarters = (utcOffset & 0x40) != 0 ? (utcOffset & 0x7F) - 128 : (utcOffset & 0x7F);
  return static_cast<int64_t>(timegm(&tm)) + tenMs / 100 - int64_t{quarters} * 15 * 60;
}

uint8_t ShortNameChecksum(const uint8_t* name11) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

uint16_t EntrySetChecksum(const uint8_t* entries, size_t count) {
  uint16_t sum = 0;
  for (size_t i = 0; i < count * kEntry; ++i) {
    if (i == 2 || i == 3) continue;
    const uint8_t byte = i % kEntry == 0 ? static_cast<uint8_t>(entries[i] | 0x80) : entries[i];
    sum = static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + byte);
  }
  return sum;
}

bool ParseFatDirectorySector(const uint8_t* sector, size_t sectorSize, uint64_t offset,
                             TPendingLongName& pendingLong, TDirResidue& out,
                             bool sectorBeforeSeen) {
  // Checked whole first: a sector is taken all or nothing.
  size_t end = sectorSize;
  for (size_t at = 0; at + kEntry <= sectorSize; at += kEntry) {
    const uint8_t* e = sector + at;
    if (e[0] == 0) {
      end = at;
      break;
    }
    if ((e[11] & 0x3F) == kLongNameAttr ? !ValidLongEntry(e) : !ValidShortEntry(e)) return false;
  }
  if (end == 0) return false;
  for (size_t i = end; i < sectorSize; ++i)
    if (sector[i] != 0) return false;
  out.fatSectors.push_back(TDirSector{offset, end < sectorSize});

  for (size_t at = 0; at < end; at += kEntry) {
    const uint8_t* e = sector + at;
    if ((e[11] & 0x3F) == kLongNameAttr) {
      if (pendingLong.entries.size() >= kMaxLongParts * kEntry) pendingLong.Clear();
      if (pendingLong.entries.empty()) pendingLong.mayBeCut = at == 0 && !sectorBeforeSeen;
      pendingLong.entries.insert(pendingLong.entries.end(), e, e + kEntry);
      continue;
    }
    const uint32_t cluster = uint32_t{Le16(e + 26)} | uint32_t{Le16(e + 20)} << 16;
    if (IsDotName(e, 1) || IsDotName(e, 2)) {
      if (IsDotName(e, 1) && at == 0) out.heads.push_back(TDirHead{offset, cluster, 0});
      if (IsDotName(e, 2) && at == kEntry && !out.heads.empty() && out.heads.back().offset == offset)
        out.heads.back().parent = cluster;
      pendingLong.Clear();
      continue;
    }
    if ((e[11] & kVolumeLabelAttr) != 0) {
      pendingLong.Clear();
      continue;
    }
    TDirEntry entry;
    entry.offset = offset + at;
    entry.size = Le32(e + 28);
    entry.startCluster = cluster;
    const bool deleted = e[0] == kDeletedMark;
    if (deleted) entry.flags |= kEntryDeleted;
    if ((e[11] & kDirectoryAttr) != 0) entry.flags |= kEntryDirectory;
    entry.created = FatTimeToSeconds(Le16(e + 16), Le16(e + 14), e[13]);
    entry.modified = FatTimeToSeconds(Le16(e + 24), Le16(e + 22));
    entry.name = LongNameFor(e, pendingLong);
    // Its long-name entries, if it had any, lay before this sector or do
    // not fit it: they were cut off.
    const bool longCutOff = !pendingLong.entries.empty() || (at == 0 && !sectorBeforeSeen);
    pendingLong.Clear();
    if (!entry.name.empty()) {
      entry.flags |= kEntryLongName;
    } else {
      entry.name = ShortName(e, deleted);
      if (deleted) entry.flags |= kEntryFirstLost;
      if (longCutOff && entry.name.find('~') != std::string::npos) entry.flags |= kEntryLongNameLost;
    }
    out.entries.push_back(std::move(entry));
  }
  return true;
}

bool ParseExFatEntrySet(const uint8_t* p, size_t available, uint64_t offset, TDirResidue& out) {
  if (available < 3 * kEntry || (p[0] & 0x7F) != 0x05) return false;
  const uint8_t inUse = p[0] & 0x80;
  const size_t secondaries = p[1];
  if (secondaries < 2 || secondaries > 18 || (secondaries + 1) * kEntry > available) return false;
  const uint8_t* stream = p + kEntry;
  if (stream[0] != (0x40 | inUse)) return false;
  const size_t nameLength = stream[3];
  const size_t nameEntries = (nameLength + 14) / 15;
  if (nameLength == 0 || secondaries < 1 + nameEntries) return false;
  for (size_t k = 0; k < nameEntries; ++k)
    if (p[(2 + k) * kEntry] != (0x41 | inUse)) return false;
  if (EntrySetChecksum(p, secondaries + 1) != Le16(p + 2)) return false;

  std::vector<uint16_t> units;
  for (size_t i = 0; i < nameLength; ++i)
    units.push_back(Le16(p + (2 + i / 15) * kEntry + 2 + (i % 15) * 2));
  TDirEntry entry;
  entry.offset = offset;
  entry.name = Utf16ToUtf8(units);
  if (entry.name.empty()) return false;
  entry.flags = kEntryExFat | kEntryLongName;
  if (!inUse) entry.flags |= kEntryDeleted;
  if ((Le16(p + 4) & kDirectoryAttr) != 0) entry.flags |= kEntryDirectory;
  if ((stream[1] & 0x02) != 0) entry.flags |= kEntryContiguous;
  entry.startCluster = Le32(stream + 20);
  entry.size = Le64(stream + 24);
  entry.created = ExFatTimeToSeconds(Le32(p + 8), p[20], p[22]);
  entry.modified = ExFatTimeToSeconds(Le32(p + 12), p[21], p[23]);
  out.entries.push_back(std::move(entry));
  return true;
}

namespace {

// The type bytes an exFAT directory holds in use and deleted, and 0x00 after
// its last entry.
struct TExFatTypes {
  bool known[256] = {};
  constexpr TExFatTypes() {
    for (const int type : {0x00, 0x81, 0x82, 0x83, 0xA0, 0xA1, 0xA2, 0xE0, 0xE1})
      known[type] = true;
    for (const int type : {0x05, 0x40, 0x41, 0x01, 0x02, 0x03, 0x20, 0x21, 0x22, 0x60, 0x61})
      known[type] = known[type | 0x80] = true;
  }
};
constexpr TExFatTypes kExFatTypes;

}  // namespace

constexpr size_t kScanSector = 512;
// An exFAT entry set is at most 19 entries long: one that starts within
// this many bytes of a buffer's end may run into the next buffer.
constexpr size_t kEdgeCarry = 2 * kScanSector;

namespace {

// A sector of an exFAT directory starts with two entries (the end mark
// cannot open one): any set that starts in it is looked for only then.
bool MayOpenExFatSets(const uint8_t* sector) {
  return sector[0] != 0 && kExFatTypes.known[sector[0]] && kExFatTypes.known[sector[kEntry]];
}

}  // namespace

// Parses the exFAT sets that start in one sector with `available` bytes from
// its start. With `onlyCrossing` set, only sets that run past that many bytes
// are taken (the others were read already).
void TDirResidueScanner::ScanExFatSector(const uint8_t* sector, size_t available,
                                         uint64_t offset, size_t onlyCrossing) {
  for (size_t k = 0; k < kScanSector; k += kEntry) {
    if ((sector[k] & 0x7F) != 0x05 || k + kEntry >= available ||
        (sector[k + kEntry] & 0x7F) != 0x40)
      continue;
    if (onlyCrossing != 0 && k + (size_t{sector[k + 1]} + 1) * kEntry <= onlyCrossing) continue;
    ParseExFatEntrySet(sector + k, available - k, offset + k, residue_);
  }
}

void TDirResidueScanner::ScanAcrossEdge(std::span<const uint8_t> bytes) {
  const size_t before = tail_.size();
  tail_.insert(tail_.end(), bytes.begin(), bytes.begin() + std::min(bytes.size(), kEdgeCarry));
  for (size_t s = 0; s < before; s += kScanSector)
    if (MayOpenExFatSets(tail_.data() + s))
      ScanExFatSector(tail_.data() + s, tail_.size() - s, tailOffset_ + s, before - s);
}

void TDirResidueScanner::Scan(std::span<const uint8_t> bytes, uint64_t offset) {
  const uint8_t* const data = bytes.data();
  const size_t size = bytes.size();
  if (!tail_.empty() && offset == tailOffset_ + tail_.size() && size >= kEntry)
    ScanAcrossEdge(bytes);
  tail_.clear();
  for (size_t s = 0; s + kScanSector <= size; s += kScanSector) {
    const uint8_t* sector = data + s;
    // Neither file system's folders start a sector with 0: most sectors of a
    // card (empty ones) end here.
    if (sector[0] == 0) continue;
    // The cheap look at the first entry turns nearly every other sector away.
    if ((sector[11] & 0xC0) == 0 && (sector[12] & 0xE7) == 0) {
      const bool continues = offset + s == nextFatSector_;
      if (!continues) pendingLong_.Clear();
      if (ParseFatDirectorySector(sector, kScanSector, offset + s, pendingLong_, residue_, continues))
        nextFatSector_ = offset + s + kScanSector;
      else
        pendingLong_.Clear();
    }
    if (MayOpenExFatSets(sector)) ScanExFatSector(sector, size - s, offset + s, 0);
  }
  if (size % kScanSector == 0 && size >= kEdgeCarry) {
    tail_.assign(data + size - kEdgeCarry, data + size);
    tailOffset_ = offset + size - kEdgeCarry;
  }
}

}  // namespace bw
