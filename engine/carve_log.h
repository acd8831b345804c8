#pragma once
// What the first pass of a deep scan leaves for the second: every carve with
// its byte range and how it ended, the pictures saved from them, and every
// position that passes the wide start test. Only offsets are kept, never
// bytes, in the order the scan met them, which is the order on the volume.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/jpeg_carver.h"

namespace bw {

struct TCarveRecord {
  uint64_t start = 0, end = 0;  // [start, end) on the volume
  TCarveOutcome outcome = TCarveOutcome::Ended;
  int32_t savedNumber = 0;  // the file's number when it was saved, else 0
};

struct TSavedFile {
  size_t carve = 0;  // index into TCarveLog::Carves()
  std::string path;  // relative to the output folder
};

class TCarveLog final : public ICarveRecorder {
 public:
  explicit TCarveLog(bool wideStarts) : wideStarts_(wideStarts) {}

  void Carved(uint64_t start, uint64_t end, TCarveOutcome outcome) override {
    carves_.push_back(TCarveRecord{start, end, outcome, 0});
  }
  bool WantsWideStarts() const override { return wideStarts_; }
  void WideStart(uint64_t offset) override { wideStartList_.push_back(offset); }

  // The storage saved the last carve as file `number` at `path`.
  void SavedLast(int32_t number, std::string path) {
    if (carves_.empty()) return;
    carves_.back().savedNumber = number;
    saved_.push_back(TSavedFile{carves_.size() - 1, std::move(path)});
  }

  const std::vector<TCarveRecord>& Carves() const { return carves_; }
  const std::vector<uint64_t>& WideStarts() const { return wideStartList_; }
  const std::vector<TSavedFile>& Saved() const { return saved_; }

 private:
  bool wideStarts_;
  std::vector<TCarveRecord> carves_;
  std::vector<uint64_t> wideStartList_;
  std::vector<TSavedFile> saved_;
};

}  // namespace bw
