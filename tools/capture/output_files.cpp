#include "output_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>

#include "atomic_file.h"

namespace capture {

namespace {

void PutLe(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// libpng reports a failed write through its error callback; the reason is
// the errno of the write, and the capture tool says it in its own line.
[[noreturn]] void PngFailed(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error) {
  AtomicFile file;
  if (!file.Open(path, error)) return false;
  std::FILE* f = file.Stream();
  if (!f) {
    error = ErrnoReason(path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarning);
  if (!png) {
    errno = ENOMEM;
    error = ErrnoReason(path);
    return false;
  }
  png_infop info = png_create_info_struct(png);
  errno = 0;
  if (!info || setjmp(png_jmpbuf(png))) {
    if (errno == 0) errno = info ? EIO : ENOMEM;
    error = ErrnoReason(path);
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Frames are many and cheap to make again: renamed complete, not synced.
  return file.Commit(false, error);
}

std::vector<uint8_t> WavFileBytes(const std::vector<int16_t>& samples, unsigned rate) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + dataBytes);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  PutLe(b, 36 + dataBytes, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(b, 16, 4);
  PutLe(b, 1, 2);  // PCM
  PutLe(b, 1, 2);  // mono
  PutLe(b, rate, 4);
  PutLe(b, rate * 2, 4);
  PutLe(b, 2, 2);
  PutLe(b, 16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  PutLe(b, dataBytes, 4);
  for (int16_t s : samples) PutLe(b, static_cast<uint16_t>(s), 2);
  return b;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, unsigned rate,
              std::string& error) {
  const std::vector<uint8_t> b = WavFileBytes(samples, rate);
  return WriteWholeFile(path, b.data(), b.size(), true, error);
}

std::string FramePath(const std::string& dir, uint64_t frame) {
  char name[40];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
  return dir + name;
}

}  // namespace capture
