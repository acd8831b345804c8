#pragma once
// A small, fast, reproducible random source for generated fixtures: the same
// seed gives the same bytes on every machine and every run (xoshiro256**,
// seeded through splitmix64).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bw::testgen {

class TSeededRandom {
 public:
  explicit TSeededRandom(uint64_t seed) {
    for (auto& word : State) {
      seed += 0x9E3779B97F4A7C15ULL;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      word = z ^ (z >> 31);
    }
  }

  uint64_t Next() {
    const uint64_t result = Rotl(State[1] * 5, 7) * 9;
    const uint64_t t = State[1] << 17;
    State[2] ^= State[0];
    State[3] ^= State[1];
    State[1] ^= State[2];
    State[0] ^= State[3];
    State[2] ^= t;
    State[3] = Rotl(State[3], 45);
    return result;
  }

  // Uniform in [0, bound); bound must be positive.
  uint64_t Below(uint64_t bound) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * bound) >> 64);
  }

  // Uniform in [low, high].
  int64_t Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(Below(static_cast<uint64_t>(high - low) + 1));
  }

  void Fill(uint8_t* out, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      const uint64_t word = Next();
      std::memcpy(out + i, &word, 8);
    }
    if (i < size) {
      const uint64_t word = Next();
      std::memcpy(out + i, &word, size - i);
    }
  }

 private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t State[4];
};

}  // namespace bw::testgen
