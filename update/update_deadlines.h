#pragma once
// How long each kind of download may take in all, so that a server that
// trickles a byte now and then cannot hold the update check (and the
// program's folder) for long: the small files the updater reads have a fixed
// time, a listed file a floor time plus its size at a floor rate.
#include <chrono>
#include <cstdint>

namespace bw {

struct TUpdateDeadlines {
  // version.txt, update.ini and every signature.
  std::chrono::milliseconds smallFile{30'000};
  std::chrono::milliseconds listedFileFloor{30'000};
  uint64_t floorBytesPerSecond = 64 * 1024;

  std::chrono::milliseconds ForListedFile(uint64_t size) const {
    return listedFileFloor + std::chrono::milliseconds(size / floorBytesPerSecond * 1000 +
                                                       size % floorBytesPerSecond * 1000 /
                                                           floorBytesPerSecond);
  }
};

}  // namespace bw
