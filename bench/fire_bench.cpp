// One tick of the burning credits (the fire's five steps and the word) on the
// VGA model, against the 14.27 ms of one display frame. The retrace wait is
// left out: it is the only part of a tick that is not work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "effects/burning_credits.h"
#include "effects/fire_buffer.h"
#include "host/virtual/virtual_host.h"
#include "platform/vga.h"

namespace {

constexpr double kFrameMs = 14.27;

struct BenchHost {
  BenchHost() : vh(Options()) {
    host::SetHost(&vh);
    ResetVga();
    InitPlanarMode();
    CopyRomFont();
  }
  static host::VirtualHostOptions Options() {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    return o;
  }
  host::VirtualHost vh;
};

// The work of a tick without its wait, step by step as RunCreditsTick does it.
void BM_CreditsTick(benchmark::State& state) {
  BenchHost h;
  BurningCreditsState s;
  RandomSeed = 0;
  uint8_t page = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    SetDrawPage(page);
    CoolFire(s.Fire);
    ScrollFire(s.Fire);
    AddSparks(s.Fire);
    BlurFire(s.Fire);
    if (s.WordTicks == kBurnTick) {
      s.BurnFlag = true;
      DrawCreditWord(s, s.CreditIndex);
    }
    RenderFire(s.Fire);
    AdvanceCredits(s);
    page ^= 1;
    benchmark::DoNotOptimize(Vga.planes[0][100]);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  state.counters["pct_of_frame"] = 100.0 * ms / static_cast<double>(state.iterations()) / kFrameMs;
}
BENCHMARK(BM_CreditsTick);

void BM_BlurFire(benchmark::State& state) {
  FireBuffer fire;
  std::memset(fire, 0, sizeof fire);
  RandomSeed = 0;
  AddSparks(fire);
  for (auto _ : state) {
    BlurFire(fire);
    benchmark::DoNotOptimize(fire[40][30]);
  }
}
BENCHMARK(BM_BlurFire);

void BM_RenderFire(benchmark::State& state) {
  BenchHost h;
  FireBuffer fire;
  std::memset(fire, 7, sizeof fire);
  SetDrawPage(0);
  for (auto _ : state) {
    RenderFire(fire);
    benchmark::DoNotOptimize(Vga.planes[0][100]);
  }
}
BENCHMARK(BM_RenderFire);

}  // namespace

BENCHMARK_MAIN();
