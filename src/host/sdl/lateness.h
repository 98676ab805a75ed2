// How late the waits for a retrace returned, for the timing report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace host::sdl {

inline constexpr uint64_t kLateLimitNs = 2'000'000;

struct Lateness {
  static constexpr uint64_t kBucketNs = 10'000;  // the distribution in 10 us steps up to 10 ms
  static constexpr size_t kBuckets = 1000;
  uint64_t count = 0;
  uint64_t sumNs = 0;
  uint64_t worstNs = 0;
  uint64_t overLimit = 0;
  uint32_t buckets[kBuckets + 1] = {};  // the last one: 10 ms and more

  void Add(uint64_t ns) {
    ++count;
    sumNs += ns;
    if (ns > worstNs) worstNs = ns;
    if (ns > kLateLimitNs) ++overLimit;
    ++buckets[std::min<uint64_t>(ns / kBucketNs, kBuckets)];
  }
  // The upper edge of the 10 us step in which the share q of all waits ends.
  double PercentileUs(double q) const {
    const auto want = static_cast<uint64_t>(q * static_cast<double>(count));
    uint64_t seen = 0;
    for (size_t i = 0; i <= kBuckets; ++i) {
      seen += buckets[i];
      if (seen > want) return static_cast<double>((i + 1) * kBucketNs) / 1e3;
    }
    return static_cast<double>(worstNs) / 1e3;
  }
  uint64_t Over(uint64_t ns) const {
    uint64_t n = 0;
    for (size_t i = ns / kBucketNs; i <= kBuckets; ++i) n += buckets[i];
    return n;
  }
};

}  // namespace host::sdl
