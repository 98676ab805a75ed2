// The opening's costly steps on the virtual host: decoding the two planar
// pictures of the intro from the data set, and latch-copying one title word.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/virtual/virtual_host.h"
#include "platform/glyph_text.h"
#include "platform/picture.h"
#include "platform/vga.h"
#include "resources/layout.h"

namespace {

host::VirtualHost& Host() {
  static host::VirtualHost vh([] {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    return o;
  }());
  return vh;
}

void Prepare() {
  std::filesystem::current_path(PREVIEW_DATA_DIR);
  host::SetHost(&Host());
  ResetVga();
  InitPlanarMode();
}

void BM_LoadIntroPicture(benchmark::State& state) {
  Prepare();
  SetDrawPage(0);
  for (auto _ : state) {
    LoadPicture(layout::kGfxName, true, layout::kIntroPicture, layout::kIntroPictureEnd);
    benchmark::DoNotOptimize(Vga.planes[0][0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          (layout::kIntroPictureEnd - layout::kIntroPicture));
}
BENCHMARK(BM_LoadIntroPicture)->Unit(benchmark::kMicrosecond);

void BM_LoadGlyphSheet(benchmark::State& state) {
  Prepare();
  SetDrawPage(1);
  for (auto _ : state) {
    LoadPicture(layout::kGfxName, true, layout::kGlyphSheet, layout::kGlyphSheetEnd);
    benchmark::DoNotOptimize(Vga.planes[0][16000]);
  }
}
BENCHMARK(BM_LoadGlyphSheet)->Unit(benchmark::kMicrosecond);

// Ten letters, each after its retrace wait (emulated time, so no real wait).
void BM_DrawTitleWord(benchmark::State& state) {
  Prepare();
  SetWriteModeLatch();
  for (auto _ : state) {
    DrawGlyphText(39, 70, "ZELTRAX ][");
    benchmark::DoNotOptimize(Vga.planes[0][80 * 70 + 9]);
  }
}
BENCHMARK(BM_DrawTitleWord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
