/*
 * Decides whether a FAT directory cluster that lacks "." and ".." continues a known folder, by
 * reading its first entry as the next file written after that folder's last entry. SplitNumber
 * parses a name into its parts and EntryContinues compares a pair of entries. FolderContinuedBy
 * applies that comparison to every candidate tail and names a folder only when exactly one fits.
 */
#include "engine/names/folder_continuation.h"

#include <algorithm>
#include <string_view>

namespace bw {
namespace {

// A name split around its last run of digits: "IMG_4711.JPG" is
// ("IMG_", 4711, ".JPG").
struct TNumberedName {
  std::string_view before, after;
  uint64_t number = 0;
};

// Skips trailing non-digits, then reads the digits before them: "IMG_4711.JPG" splits at 4711,
// while "DSC.JPG" gives nothing.
std::optional<TNumberedName> SplitNumber(std::string_view name) {
  size_t end = name.size();
  while (end > 0 && (name[end - 1] < '0' || name[end - 1] > '9')) --end;
  if (end == 0) return std::nullopt;
  size_t start = end;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  // At most eighteen digits keep the number below 10^18, well inside 64 bits.
  if (end - start > 18) return std::nullopt;
  TNumberedName split;
  split.before = name.substr(0, start);
  split.after = name.substr(end);
  for (size_t i = start; i < end; ++i) split.number = split.number * 10 + static_cast<uint64_t>(name[i] - '0');
  return split;
}

}  // namespace

bool EntryContinues(const TDirEntry& last, const TDirEntry& first) {
  if (last.Has(kEntryDirectory) || first.Has(kEntryDirectory) || last.startCluster < 2 ||
      first.startCluster <= last.startCluster)
    return false;
  const std::optional<TNumberedName> a = SplitNumber(last.name), b = SplitNumber(first.name);
  // IMG_0129 followed by IMG_0130 is a step of 1 and fits; 0129 followed by 0200 is a step of 71
  // and is refused.
  if (!a || !b || b->number <= a->number || b->number - a->number > kMaxNumberStep) return false;
  if (a->after != b->after || a->before.size() != b->before.size()) return false;
  // A deleted 8.3 name lost its first character ('?').
  const size_t from = last.Has(kEntryFirstLost) || first.Has(kEntryFirstLost) ? 1 : 0;
  // When the first character is lost, only the rest of each prefix is compared, so "?MG_" matches
  // "IMG_".
  return a->before.substr(std::min(from, a->before.size())) ==
         b->before.substr(std::min(from, b->before.size()));
}

std::optional<uint32_t> FolderContinuedBy(std::span<const TFolderTail> tails,
                                          const THeadlessCluster& headless) {
  if (headless.firstEntry == nullptr) return std::nullopt;
  std::optional<uint32_t> found;
  for (const TFolderTail& tail : tails) {
    if (!tail.fullToItsEnd || tail.tableEndsIt || tail.lastEntry == nullptr ||
        tail.lastCluster >= headless.cluster || !EntryContinues(*tail.lastEntry, *headless.firstEntry))
      continue;
    if (found && *found != tail.folder) return std::nullopt;  // two folders could claim it
    found = tail.folder;
  }
  return found;
}

}  // namespace bw
