// preview-icon GFX OUTDIR WINDOW_ICON_CPP: the program's icons, cut from the
// intro picture of the data set (the chrome ball in the middle of the
// checkerboard) and scaled to the sizes the desktop asks for. Writes
// OUTDIR/preview-N.png for each size and the window's own icon as C++ source.
// Integer area averaging only, so every machine makes the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pcx.h"
#include "png_file.h"
#include "resources/layout.h"

namespace {

// The picture is shown at 4:3, so a pixel is 1.2 times as tall as it is wide:
// 72 columns by 60 rows is a square on the screen.
constexpr int kCropX = 124;
constexpr int kCropY = 64;
constexpr int kCropW = 72;
constexpr int kCropH = 60;
constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kWindowIconSize = 64;  // must match src/host/sdl/window_icon.h

struct Image {
  int size = 0;
  std::vector<uint8_t> rgba;
};

// Source pixel s covers [s * n, (s + 1) * n) and output pixel o covers
// [o * w, (o + 1) * w) on a common grid, so overlaps are whole numbers.
int64_t Overlap(int s, int o, int w, int n) {
  const int64_t lo = std::max<int64_t>(int64_t{s} * n, int64_t{o} * w);
  const int64_t hi = std::min<int64_t>(int64_t{s + 1} * n, int64_t{o + 1} * w);
  return hi > lo ? hi - lo : 0;
}

Image Scale(const std::vector<uint8_t>& rgb, int n) {
  Image out{n, std::vector<uint8_t>(static_cast<size_t>(n * n * 4))};
  for (int oy = 0; oy < n; ++oy)
    for (int ox = 0; ox < n; ++ox) {
      int64_t sum[3] = {0, 0, 0};
      for (int sy = oy * kCropH / n; sy < kCropH && sy * n < (oy + 1) * kCropH; ++sy) {
        const int64_t wy = Overlap(sy, oy, kCropH, n);
        for (int sx = ox * kCropW / n; sx < kCropW && sx * n < (ox + 1) * kCropW; ++sx) {
          const int64_t w = wy * Overlap(sx, ox, kCropW, n);
          const uint8_t* p = &rgb[static_cast<size_t>((sy * kCropW + sx) * 3)];
          for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
        }
      }
      const int64_t total = int64_t{kCropW} * kCropH;
      uint8_t* q = &out.rgba[static_cast<size_t>((oy * n + ox) * 4)];
      for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>((sum[c] + total / 2) / total);
      q[3] = 255;
    }
  return out;
}

bool WriteSource(const std::string& path, const Image& img) {
  std::ofstream out(path, std::ios::binary);
  out << "// Made by preview-icon from the data set's intro picture.\n"
         "#include \"host/sdl/window_icon.h\"\n\n"
         "namespace host::sdl {\n\n"
         "static_assert(kWindowIconSize == " +
             std::to_string(img.size) +
             ", \"preview-icon makes the icon at this size\");\n\n"
             "const uint8_t kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4] = {";
  for (size_t i = 0; i < img.rgba.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(img.rgba[i]) << ',';
  }
  out << "\n};\n\n}  // namespace host::sdl\n";
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: preview-icon GFX OUTDIR WINDOW_ICON_CPP\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> gfx((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (gfx.size() < static_cast<size_t>(layout::kIntroPictureEnd)) {
    std::fprintf(stderr, "preview-icon: %s is not a data file\n", argv[1]);
    return 74;
  }
  const mkdata::DemoDecoded pic =
      mkdata::DecodePcxLikeDemo(gfx.data() + layout::kIntroPicture,
                                static_cast<size_t>(layout::kIntroPictureEnd - layout::kIntroPicture));
  if (!pic.ok || pic.pixels.size() < 320u * 200u) {
    std::fprintf(stderr, "preview-icon: the intro picture of %s does not decode\n", argv[1]);
    return 74;
  }
  std::vector<uint8_t> crop(static_cast<size_t>(kCropW * kCropH * 3));
  for (int y = 0; y < kCropH; ++y)
    for (int x = 0; x < kCropW; ++x) {
      const mkdata::Rgb6 c =
          mkdata::GetEntry(pic.palette, pic.pixels[static_cast<size_t>((kCropY + y) * 320 + kCropX + x)]);
      uint8_t* p = &crop[static_cast<size_t>((y * kCropW + x) * 3)];
      p[0] = mkdata::To8Bit(c.r);
      p[1] = mkdata::To8Bit(c.g);
      p[2] = mkdata::To8Bit(c.b);
    }
  const std::string dir = argv[2];
  for (const int n : kSizes) {
    const std::string path = dir + "/preview-" + std::to_string(n) + ".png";
    const Image img = Scale(crop, n);
    if (!mkdata::WritePng(path, img.size, img.size, 4, img.rgba.data())) {
      std::fprintf(stderr, "preview-icon: cannot write %s\n", path.c_str());
      return 74;
    }
  }
  if (!WriteSource(argv[3], Scale(crop, kWindowIconSize))) {
    std::fprintf(stderr, "preview-icon: cannot write %s\n", argv[3]);
    return 74;
  }
  return 0;
}
