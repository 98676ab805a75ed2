// A small seeded generator so that every build scatters its points the same way.
#pragma once

#include <cstdint>

namespace mkdata {

struct Rng {
  uint32_t state;
};

inline uint32_t NextRandom(Rng& r) {
  // xorshift32; never seeded with 0.
  uint32_t x = r.state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  r.state = x;
  return x;
}

// Uniform integer in lo..hi inclusive.
inline int32_t RandomIn(Rng& r, int32_t lo, int32_t hi) {
  const uint32_t span = static_cast<uint32_t>(hi - lo) + 1u;
  return lo + static_cast<int32_t>(NextRandom(r) % span);
}

}  // namespace mkdata
