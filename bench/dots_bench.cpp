// Cost of one frame of each dot effect: the dot field's 2000 dots (clear,
// step, project with two sway lookups, draw) and the wave's 1353 carpet dots,
// with and without a wipe step. The original machine had 14.27 ms per
// displayed frame; percent_of_frame is the share of it one frame takes here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "effects/dot_field.h"
#include "effects/dot_picture_wave.h"
#include "platform/vga.h"
#include "resources/point_data.h"
#include "runtime/globals.h"

namespace {

void FrameCounter(benchmark::State& state) {
  state.counters["percent_of_frame"] =
      benchmark::Counter(14.27e-5 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DotFieldFrame(benchmark::State& state) {
  DotX.Allocate();
  DotY.Allocate();
  DotDepth.Allocate();
  DotOffset.Allocate();
  SwayTable.Allocate();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> depth(100, 1299), x(-1000, 1000), y(-600, 600), sway(-20, 20);
  for (int i = 1; i <= kFieldDots; ++i) {
    DotDepth[i] = static_cast<int16_t>(depth(rng));
    DotX[i] = static_cast<int16_t>(30 * x(rng));
    DotY[i] = static_cast<int16_t>(30 * y(rng));
  }
  for (int k = -300; k <= 2300; ++k) SwayTable[k] = static_cast<int16_t>(sway(rng));
  Vga.mode = VideoMode::LinearMode;
  DotFieldState s;
  for (auto _ : state) {
    StepSwayPhases(s);
    MoveAllDots(s);
    benchmark::DoNotOptimize(Vga.planes[0][32000]);
  }
  FrameCounter(state);
  DotX.Release();
  DotY.Release();
  DotDepth.Release();
  DotOffset.Release();
  SwayTable.Release();
}
BENCHMARK(BM_DotFieldFrame)->Unit(benchmark::kMicrosecond);

void BM_WaveFrame(benchmark::State& state) {
  const bool wiping = state.range(0) != 0;
  AllocateWaveBuffers();
  for (int b = 0; b < 41 * 201; ++b) WaveBitmap[b] = static_cast<uint8_t>(b % 7 == 0 ? 0 : 16 + b % 40);
  BuildWaveSine();
  WaveState s;
  BuildWaveGrid(s);
  Vga.mode = VideoMode::LinearMode;
  TransitionStep = 0;
  for (auto _ : state) {
    StepWavePhase(s);
    MoveAllWaveDots(s);
    if (wiping) {
      WipeStep();
      if (TransitionStep > kWipeEnd) TransitionStep = 0;
    }
    benchmark::DoNotOptimize(Vga.planes[0][32000]);
  }
  FrameCounter(state);
  TransitionStep = 0;
  ReleaseWaveBuffers();
}
BENCHMARK(BM_WaveFrame)->Arg(0)->Arg(1)->ArgName("wipe")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
