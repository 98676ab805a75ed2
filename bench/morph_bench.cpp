// Cost of one frame of the morphing point cloud: the palette cycle and all 512
// points erased, morphed, rotated, projected and drawn. The original machine
// had 14.27 ms per displayed frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "effects/morph_cloud.h"
#include "effects/morph_rotate.h"
#include "platform/vga.h"
#include "resources/point_data.h"

namespace {

void SetUpCloud() {
  PointX.Allocate();
  PointY.Allocate();
  PointZ.Allocate();
  ShapeX.Allocate();
  ShapeY.Allocate();
  ShapeZ.Allocate();
  SinTable.Allocate();
  CosTable.Allocate();
  ScreenX.Allocate();
  ScreenRow.Allocate();
  TrailStore.Allocate();
  for (int a = 0; a <= 360; ++a) {
    const double r = a * 3.14159265358979323846 / 180.0;
    SinTable[a] = static_cast<int16_t>(std::lround(256.0 * std::sin(r)));
    CosTable[a] = static_cast<int16_t>(std::lround(256.0 * std::cos(r)));
  }
  // A sphere of radius 70 morphing towards cubes and rings: points keep moving.
  for (int m = 1; m <= kCloudPoints; ++m) {
    const double u = m * 2.399963, v = std::acos(1.0 - 2.0 * (m - 0.5) / kCloudPoints);
    PointX[m] = static_cast<int16_t>(std::lround(70 * std::sin(v) * std::cos(u)));
    PointY[m] = static_cast<int16_t>(std::lround(70 * std::sin(v) * std::sin(u)));
    PointZ[m] = static_cast<int16_t>(std::lround(70 * std::cos(v)));
    for (int s = 1; s <= 4; ++s) {
      ShapeX[m][s] = static_cast<int16_t>((m * 37 * s) % 141 - 70);
      ShapeY[m][s] = static_cast<int16_t>((m * 53 * s) % 141 - 70);
      ShapeZ[m][s] = static_cast<int16_t>((m * 71 * s) % 141 - 70);
    }
  }
  Vga.mode = VideoMode::LinearMode;
}

void BM_MorphFrame(benchmark::State& state) {
  SetUpCloud();
  MorphCloudState s;
  s.MorphShape = 2;
  for (auto _ : state) {
    StepSlideAndAngles(s);
    CycleMorphPalette(s);
    MoveAllPoints(s);
    if (++s.ShapeFrames > kShapeFrames) {
      s.ShapeFrames = 1;
      AdvanceMorphShape(s);
    }
    benchmark::DoNotOptimize(Vga.planes[0][32000]);
  }
  // Elapsed time over (iterations x 14.27 ms), in percent.
  state.counters["percent_of_frame"] =
      benchmark::Counter(14.27e-5 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  FreeMorphCloud();
}
BENCHMARK(BM_MorphFrame)->Unit(benchmark::kMicrosecond);

void BM_RotatePoint(benchmark::State& state) {
  int16_t x = 10, y = -20, z = 30;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RotatePoint(x, y, z, 181, 181, 181, 181, 181, 181));
    x = static_cast<int16_t>(x + 1);
  }
}
BENCHMARK(BM_RotatePoint);

}  // namespace

BENCHMARK_MAIN();
