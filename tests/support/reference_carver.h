#pragma once
// The carver written the plain way: one start test per byte, one byte of
// image data per step, over the whole volume in memory. The fast carver must
// give exactly its pictures.
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/jpeg_carver.h"
#include "engine/jpeg_start.h"

namespace bw::test {

struct TCarve {
  bool complete = false;
  std::vector<uint8_t> bytes;
  bool operator==(const TCarve&) const = default;
};

// Readable test failures: the flag, the size and the first bytes.
inline void PrintTo(const TCarve& carve, std::ostream* os) {
  *os << (carve.complete ? "complete" : "incomplete") << " carve of " << carve.bytes.size()
      << " bytes:";
  for (size_t i = 0; i < carve.bytes.size() && i < 12; ++i) *os << ' ' << std::hex << int(carve.bytes[i]) << std::dec;
}

// Built with the program's optimisation even where the tests are not (the
// sanitizer builds): it steps through volumes of 15 MiB byte by byte.
std::vector<TCarve> ReferenceCarve(const std::vector<uint8_t>& volume);

}  // namespace bw::test
