// The hash the golden runs pin frames, the console and the soundtrack with:
// FNV-1a over 64 bits, from a start value of its own (the runs recorded in
// tests/golden are hashed from it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

inline constexpr uint64_t kFnvStart = 1469598103934665603ull;

constexpr uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = kFnvStart) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace host
