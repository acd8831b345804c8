#pragma once
// Opens volumes the test prepared: a volume handed out once, or else a fresh
// in-memory volume of the prepared bytes at every open; or the prepared
// failure. Records every path it was asked for.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/volume.h"
#include "support/memory_volume.h"

namespace bw::test {

class TFakeOpener : public IVolumeOpener {
 public:
  TOpenOutcome Open(const std::string& path) override {
    openedPaths.push_back(path);
    TOpenOutcome outcome;
    outcome.result = result;
    outcome.error = error;
    if (result != TOpenResult::Ok) return outcome;
    if (volume) {
      outcome.volume = std::move(volume);
    } else {
      auto fresh = std::make_unique<TMemoryVolume>(bytes);
      fresh->SetReadHook(onRead);
      outcome.volume = std::move(fresh);
    }
    return outcome;
  }

  std::unique_ptr<IVolume> volume;
  std::vector<uint8_t> bytes;
  // Called before each read of a volume made from `bytes`, with its offset.
  std::function<void(uint64_t offset)> onRead;
  TOpenResult result = TOpenResult::Ok;
  int error = 0;
  std::vector<std::string> openedPaths;
};

}  // namespace bw::test
