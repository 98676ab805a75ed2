// Every frame as PNG against libpng alone: the same frames of the show (every
// 7th of the whole run, kept in memory), the same settings (palette, no
// filter, zlib level 1). Side by side frame after frame, so that a busy
// moment of the machine falls on both:
//   libpng_us  libpng alone, into memory: the encoder's own price
//   tool_us    the capture tool's writer, into files as the tool writes them
//              (a temporary each, renamed), CPU time of this thread
//   ratio      tool_us / libpng_us (goal: at most 1.2)
#include <benchmark/benchmark.h>
#include <png.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "frame_png_pool.h"
#include "host/frame_rgb.h"
#include "host/virtual/virtual_host.h"
#include "output_files.h"
#include "whole_show.h"

namespace {

std::vector<std::unique_ptr<host::IndexedFrame>> ShowFrames() {
  std::filesystem::current_path(PREVIEW_DATA_DIR);
  std::vector<std::unique_ptr<host::IndexedFrame>> frames;
  host::VirtualHostOptions o = WholeShowOptions();
  o.wantFrame = [](uint64_t n) { return n % 7 == 0; };
  o.onFrame = [&frames](uint64_t n, const host::IndexedFrame& f) {
    if (n % 7 == 0) frames.push_back(std::make_unique<host::IndexedFrame>(f));
  };
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  RunProgram();
  return frames;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void NoFlush(png_structp) {}

// libpng as output_files.cpp drives it for a frame, into memory.
void LibpngFrame(const host::IndexedFrame& frame, std::vector<uint8_t>& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return;
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  static const uint8_t kBlank[320 * 200] = {};
  const uint8_t* pixels = frame.text ? kBlank : frame.pixels;
  const uint8_t highest = *std::max_element(pixels, pixels + sizeof kBlank);
  png_color palette[256];
  for (int i = 0; i <= highest; ++i) {
    auto level = [&](int c) { return frame.text ? png_byte{0} : host::DacLevel(frame.dac[3 * i + c]); };
    palette[i] = png_color{level(0), level(1), level(2)};
  }
  png_set_PLTE(png, info, palette, highest + 1);
  png_write_info(png, info);
  for (int y = 0; y < 200; ++y) png_write_row(png, pixels + 320 * y);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_EveryFrameAsPng(benchmark::State& state) {
  static const auto frames = ShowFrames();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "preview-png-bench";
  std::filesystem::create_directories(dir);
  capture::FramePngEncoder encoder;
  std::vector<uint8_t> bytes;
  double libpng = 0, tool = 0;
  size_t count = 0, libpngBytes = 0, toolBytes = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < frames.size(); ++i) {
      const host::IndexedFrame& f = *frames[i];
      const double t0 = ThreadSeconds();
      LibpngFrame(f, bytes);
      const double t1 = ThreadSeconds();
      std::string error;
      const bool ok = encoder.Write(capture::FramePath(dir.string(), i), f, error);
      const double t2 = ThreadSeconds();
      if (!ok) state.SkipWithError(error.c_str());
      libpng += t1 - t0;
      tool += t2 - t1;
      libpngBytes += bytes.size();
      toolBytes += encoder.Encode(f).size();
      ++count;
    }
  }
  std::filesystem::remove_all(dir);
  const auto n = static_cast<double>(count);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["libpng_us"] = 1e6 * libpng / n;
  state.counters["tool_us"] = 1e6 * tool / n;
  state.counters["ratio"] = tool / libpng;
  state.counters["size_ratio"] = static_cast<double>(toolBytes) / static_cast<double>(libpngBytes);
}
BENCHMARK(BM_EveryFrameAsPng)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
