// The window thread's own work for one frame: scaling a 320x200 picture in
// which every row changed into the window's surface, at the sizes the
// comparison script measures (the 4:3 picture inside each window), beside
// the anchor its figure is stated against: filling a picture of that size
// with one colour, the least any scaling must write (a ratio holds on
// another machine; the microseconds do not).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "host/sharp_scale.h"

namespace {

void BM_ScaleWholeFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  host::SharpScaler s;
  s.Fit(w, h);
  std::vector<uint32_t> src(320 * 200);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  std::vector<uint32_t> dst(static_cast<size_t>(w) * static_cast<size_t>(h));
  host::SharpScaler::ColumnRange changed[200];
  for (auto& c : changed) c = {0, 320};
  std::vector<host::SharpScaler::RowSpan> spans;
  for (auto _ : state) {
    spans.clear();
    s.ScaleChanged(src.data(), changed, dst.data(), static_cast<size_t>(w), spans);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_ScaleWholeFrame)
    ->Args({640, 480})
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1440, 1080})
    ->Args({2880, 2160});

// The anchor: the same output pixels written with one colour.
void BM_FillWholeFrame(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
  std::vector<uint32_t> dst(n);
  uint32_t colour = 0;
  for (auto _ : state) {
    std::fill(dst.begin(), dst.end(), ++colour);
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_FillWholeFrame)
    ->Args({640, 480})
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1440, 1080})
    ->Args({2880, 2160});

}  // namespace

BENCHMARK_MAIN();
