/*
 * Turns one indexed frame into two PNG files and reports the outcome as a single line of text.
 * SaveScreenshot expands the frame to RGB, writes those bytes as the small picture, and packs the
 * same pixels into 32-bit words for the scaler, whose result is unpacked for the large one. The
 * folder and the stamp come in as arguments, so a caller gets them from PicturesDir and
 * ScreenshotStamp first. Failures travel back as text rather than as exceptions or codes.
 */
#include "host/sdl/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "host/frame_rgb.h"
#include "host/sdl/home_dir.h"
#include "host/sharp_scale.h"

namespace host::sdl {

namespace {

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, $HOME replaced.
std::string FromUserDirs(const std::string& home) {
  // Only an absolute path counts here; an unset, empty or relative value falls back to .config
  // under home.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string file =
      (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The key must start the line, so a commented-out entry is passed over, and the closing quote
    // must be the last character.
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string v = line.substr(key.size(), line.size() - key.size() - 1);
    // The 5 is the length of "$HOME": with home /home/u, "$HOME/Bilder" becomes /home/u/Bilder. A
    // value that is still not absolute is skipped and the search goes on.
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v[0] == '/') return v;
  }
  return "";
}

// Creates path (never one already there, nor through a link) and writes the
// rows of an RGB picture into it.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
              std::string& why) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  FILE* f = ::fdopen(fd, "wb");
  // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it along
  // with the stream.
  if (!f) {
    why = std::strerror(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // With no error handler of our own, libpng reports a failure by jumping back to this setjmp with
  // a nonzero value, which lands in the else branch.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      // Rows are packed without padding: at width 320, row 1 starts at byte 960.
      png_write_row(png, rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  // Reached after success and failure alike; either pointer may be null when its creation failed.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  const bool flushed = std::fflush(f) == 0 && ::fsync(fd) == 0;
  // Taken before fclose, which may set errno itself and hide why the flush or sync failed.
  const int saved = errno;
  const bool closed = std::fclose(f) == 0;
  if (!ok || !flushed || !closed) {
    why = ok ? std::strerror(saved) : "the picture could not be encoded";
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string PicturesDir() {
  if (const char* v = std::getenv("XDG_PICTURES_DIR"); v && *v == '/') return v;
  const std::string home = HomeDir();
  if (home.empty()) return "";
  const std::string named = FromUserDirs(home);
  return named.empty() ? home + "/Pictures" : named;
}

std::string ScreenshotStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  // The milliseconds keep two pictures taken within one second from claiming the same name, which
  // WritePng would refuse. A remainder of 42 prints as 042.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  char b[64];
  std::snprintf(b, sizeof b, "%04d%02d%02d-%02d%02d%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
  return b;
}

std::string SaveScreenshot(const IndexedFrame& frame, int width, int height, const std::string& dir,
                           const std::string& stamp) {
  if (dir.empty()) return "preview: no screenshot: no pictures folder (no home)\n";
  if (frame.text) return "preview: no screenshot: no picture on show\n";
  // Makes the last folder of the path only, so its parent must exist. A plain file of that name
  // also gives EEXIST and is caught later, when WritePng cannot open a path below it.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    return "preview: no screenshot: cannot make " + dir + ": " + std::strerror(errno) + "\n";
  }
  std::vector<uint8_t> small(320 * 200 * 3);
  FrameToRgb(frame, small.data());
  // The window's picture: its 4:3 area, scaled as the window scales it.
  const PictureArea area = FitPicture(width, height);
  // PNG has no zero-sized pictures, so each side is at least 1.
  const int w = std::max(area.width, 1);
  const int h = std::max(area.height, 1);
  std::vector<uint32_t> src(320 * 200);
  for (size_t i = 0; i < src.size(); ++i) {
    // Red goes in the high bits: bytes 12, 34, 56 (hex) become 0x123456, and the loop after the
    // scaling takes them apart in the same order.
    src[i] = static_cast<uint32_t>(small[3 * i]) << 16 | static_cast<uint32_t>(small[3 * i + 1]) << 8 |
             small[3 * i + 2];
  }
  SharpScaler scaler;
  scaler.Fit(w, h);
  std::vector<uint32_t> scaled(static_cast<size_t>(w) * static_cast<size_t>(h));
  scaler.Scale(src.data(), scaled.data(), static_cast<size_t>(w));
  std::vector<uint8_t> large(scaled.size() * 3);
  for (size_t i = 0; i < scaled.size(); ++i) {
    large[3 * i] = static_cast<uint8_t>(scaled[i] >> 16);
    large[3 * i + 1] = static_cast<uint8_t>(scaled[i] >> 8);
    large[3 * i + 2] = static_cast<uint8_t>(scaled[i]);
  }
  const std::string base = dir + "/preview-" + stamp;
  const std::string one = base + ".png";
  const std::string two = base + "-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
  std::string why;
  if (!WritePng(one, small, 320, 200, why))
    return "preview: no screenshot: cannot write " + one + ": " + why + "\n";
  // The small picture is already complete and stays, so the message names it too.
  if (!WritePng(two, large, w, h, why))
    return "preview: screenshot " + one + "; cannot write " + two + ": " + why + "\n";
  return "preview: screenshot " + one + " and " + two + "\n";
}

}  // namespace host::sdl
