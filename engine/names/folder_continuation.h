#pragma once
// Which folder a FAT directory cluster without "." and ".." continues, when
// the allocation table that chained it to the folder's first cluster is gone
// (a quick format, a folder deleted whole). Only evidence that singles out
// one folder links it; anything less leaves the cluster a folder of its own.
#include <cstdint>
#include <optional>
#include <span>

#include "engine/names/dir_residue.h"

namespace bw {

// What is known of a folder's last cluster so far.
struct TFolderTail {
  uint32_t folder = 0;       // the folder's first cluster
  uint32_t lastCluster = 0;  // its last cluster known so far
  // Its last sector holds entries to the end, with no end-of-folder mark:
  // a folder that stops there would not be full to the last byte.
  bool fullToItsEnd = false;
  // The allocation table still marks lastCluster as the end of a chain: the
  // folder is known to stop there.
  bool tableEndsIt = false;
  const TDirEntry* lastEntry = nullptr;  // the last entry in lastCluster
};

// A directory cluster that starts with entries but no "." and "..".
struct THeadlessCluster {
  uint32_t cluster = 0;
  const TDirEntry* firstEntry = nullptr;  // the entry in its first slots
};

// Whether `first` reads as the entry written after `last` in one folder:
// both files, names alike but for their last run of digits (a lost first
// character of a deleted 8.3 name matches any), that number higher by 1 to
// kMaxNumberStep, and a start cluster after `last`'s.
bool EntryContinues(const TDirEntry& last, const TDirEntry& first);
inline constexpr uint64_t kMaxNumberStep = 64;

// The folder `headless` continues: the only tail that is full to its end,
// not ended by the table, lies before the cluster, and whose last entry the
// cluster's first entry continues. Nothing when no tail or several fit.
std::optional<uint32_t> FolderContinuedBy(std::span<const TFolderTail> tails,
                                          const THeadlessCluster& headless);

}  // namespace bw
