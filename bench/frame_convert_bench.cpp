// Turning what the VGA model holds into one displayed frame: the scan-out to
// indexed pixels (planar: four planes interleaved from the latched start;
// linear: a straight copy), and the indexed frame to RGB. A frame lasts
// 14.27 ms at 70.086 Hz.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "host/virtual/virtual_host.h"
#include "platform/vga.h"

namespace {

class BenchHost : public host::VirtualHost {
 public:
  BenchHost() : host::VirtualHost(Quiet()) {}

 private:
  static host::VirtualHostOptions Quiet() {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    return o;
  }
};

void FillScreen() {
  uint32_t x = 12345;
  for (auto& plane : Vga.planes) {
    for (auto& b : plane) {
      x = x * 1103515245u + 12345u;
      b = static_cast<uint8_t>(x >> 24);
    }
  }
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) Vga.dac[i][c] = static_cast<uint8_t>((i + 21 * c) % 64);
  }
}

void ConvertBench(benchmark::State& state, bool planar) {
  BenchHost vh;
  const host::ScopedHost hostScope(vh);
  ResetVga();
  planar ? InitPlanarMode() : InitMode13();
  FillScreen();
  static host::IndexedFrame frame;
  static uint8_t rgb[320 * 200 * 3];
  const bool toRgb = state.range(0) != 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ConvertFrame(Vga, frame);
    if (toRgb) host::FrameToRgb(frame, rgb);
    benchmark::DoNotOptimize(frame.pixels[12345]);
    benchmark::DoNotOptimize(rgb[54321]);
    benchmark::ClobberMemory();
  }
  const double perFrame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                          static_cast<double>(state.iterations());
  state.counters["pct_of_frame_time"] = perFrame * 70.086 * 100.0;
}

void BM_ConvertPlanar(benchmark::State& state) {
  ConvertBench(state, true);
}
void BM_ConvertLinear(benchmark::State& state) {
  ConvertBench(state, false);
}

// Arg 0: scan-out to indexed pixels only; 1: and on to RGB.
BENCHMARK(BM_ConvertPlanar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertLinear)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
