// The whole show on the virtual host, every frame converted (not written):
// how many emulated seconds pass per wall-clock second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "driver/demo.h"
#include "host/virtual/virtual_host.h"
#include "whole_show.h"

namespace {

// Gets its speed from two clocks around the same run: the virtual host's own time and the steady
// clock.
void BM_WholeShow(benchmark::State& state) {
  std::filesystem::current_path(PREVIEW_DATA_DIR);
  double emulated = 0, wall = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    host::VirtualHostOptions o = WholeShowOptions();
    o.wantFrame = [](uint64_t) { return true; };
    o.onFrame = [&frames](uint64_t, const host::IndexedFrame& f) {
      benchmark::DoNotOptimize(f.pixels[0]);
      ++frames;
    };
    host::VirtualHost vh(o);
    // Declared after vh, so it is destroyed first, while the host it refers to still exists.
    const host::ScopedHost hostScope(vh);
    // Started once the host is built, so x_real_time leaves out set-up, which the benchmark's own
    // time includes.
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RunProgram());
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    emulated += static_cast<double>(vh.Now()) / 1e9;
  }
  state.counters["emulated_s"] = emulated / static_cast<double>(state.iterations());
  // Both are sums over the iterations, so their count cancels out: 210 emulated seconds in 3 wall
  // seconds give 70.
  state.counters["x_real_time"] = emulated / wall;
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeShow)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
