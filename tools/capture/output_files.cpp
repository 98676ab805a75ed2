#include "output_files.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "host/frame_rgb.h"
#include "host/output_path.h"
#include "wav_writer.h"

namespace capture {

namespace {

// libpng reports a failed write through its error callback; the reason is
// the errno of the write, and the capture tool says it in its own line.
[[noreturn]] void PngFailed(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// libpng's bytes go through the output's own writing, which a stop signal
// ends even while a reader stalls.
// (Nothing here to destroy: png_error leaves by longjmp.)
struct PngSink {
  host::OutputFile* file;
  std::string why;
};
void PngWrite(png_structp png, png_bytep bytes, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!sink->file->Write(bytes, size, sink->why)) png_error(png, "write");
}
void PngFlush(png_structp) {}

// One PNG of contiguous rows, written complete under its name or not at all.
// A palette makes it an indexed picture; fast trades a little size for speed.
bool WriteRows(const std::string& path, const uint8_t* rows, int width, int height, const png_color* palette,
               int paletteSize, bool fast, std::string& error) {
  host::OutputFile file;
  if (!file.Open(path, error)) return false;
  PngSink sink{&file, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarning);
  if (!png) {
    errno = ENOMEM;
    error = host::ErrnoReason(path);
    return false;
  }
  png_infop info = png_create_info_struct(png);
  errno = 0;
  if (!info || setjmp(png_jmpbuf(png))) {
    if (errno == 0) errno = info ? EIO : ENOMEM;
    error = host::ErrnoReason(path);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, PngWrite, PngFlush);
  if (fast) {
    // Measured on the whole show: unfiltered rows at zlib's fastest level come
    // to 105 MB in 4.2 s, the default level 99 MB in 9.3 s (RGB: 120 MB, 24.5 s).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, palette, paletteSize);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(width) * (palette ? 1 : 3);
  for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Frames are many and cheap to make again: renamed complete, not synced.
  return file.Commit(false, error);
}

}  // namespace

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error) {
  return WriteRows(path, rgb, width, height, nullptr, 0, false, error);
}

bool WriteFramePng(const std::string& path, const host::IndexedFrame& frame, std::string& error) {
  constexpr int kWidth = 320;
  constexpr int kHeight = 200;
  static const uint8_t kBlank[kWidth * kHeight] = {};
  const uint8_t* pixels = frame.text ? kBlank : frame.pixels;
  // The palette ends at the highest index in use.
  uint8_t highest = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) highest = std::max(highest, pixels[i]);
  png_color palette[256];
  for (int i = 0; i <= highest; ++i) {
    auto level = [&](int c) { return frame.text ? png_byte{0} : host::DacLevel(frame.dac[3 * i + c]); };
    palette[i] = png_color{level(0), level(1), level(2)};
  }
  return WriteRows(path, pixels, kWidth, kHeight, palette, highest + 1, true, error);
}

std::vector<uint8_t> WavFileBytes(const std::vector<int16_t>& samples, unsigned rate) {
  std::vector<uint8_t> b = WavHeader(samples.size() * 2, rate, false);
  b.reserve(b.size() + samples.size() * 2);
  for (int16_t s : samples) {
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s)));
    b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return b;
}

std::string FramePath(const std::string& dir, uint64_t frame) {
  char name[40];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
  return dir + name;
}

}  // namespace capture
