// preview-icon OUTDIR WINDOW_ICON_CPP: the program's icons, drawn afresh at
// each size the desktop asks for: the intro's chrome ball on its checkered
// floor under the sunset sky, in the intro's colours, on a rounded tile.
// Shapes are placed on whole pixels for each size and the small sizes draw
// fewer, larger squares, so every size is sharp rather than a shrunken copy.
// Writes OUTDIR/preview-N.png for each size and the window's own icon as C++
// source. Only +, -, *, / and square roots on doubles, so every machine
// makes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/exit_codes.h"
#include "png_file.h"

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};
constexpr int kWindowIconSize = 64;  // must match src/host/sdl/window_icon.h

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, double s) {
  return {a.r * s, a.g * s, a.b * s};
}
Rgb Mix(Rgb a, Rgb b, double t) {
  return a * (1.0 - t) + b * t;
}

// The intro picture's colours (tools/mkdata/intro.cpp).
const Rgb kGlow{1.0, 0.55, 0.25};
const Rgb kViolet{0.42, 0.14, 0.45};
// The top of the sky a little lighter than the intro's, so the ball's dark
// outline stands out against it at the smallest sizes.
const Rgb kNight{0.08, 0.08, 0.28};
const Rgb kMirrorGlow{1.0, 0.6, 0.3};
const Rgb kMirrorViolet{0.62, 0.36, 0.75};
const Rgb kMirrorBlue{0.30, 0.36, 0.85};
const Rgb kFloorDark{0.10, 0.06, 0.32};
const Rgb kFloorLight{0.80, 0.78, 0.86};
const Rgb kRim{0.02, 0.01, 0.05};

// Where things are for one size, in pixels of that size (y down).
struct Layout {
  int n = 0;
  double left = 0, top = 0, right = 0, bottom = 0;  // the tile
  double corner = 0;                                // its corners' radius
  double border = 0;                                // its dark edge
  double horizon = 0;                               // row where floor meets sky
  double ballX = 0, ballY = 0, ballR = 0;
  double rim = 0;          // the ball's dark outline
  double squares = 0;      // floor squares across the tile at the ball's foot
  double mirrorTiles = 0;  // squares across the floor the ball reflects, 0: too small to show
  double edgeShade = 0;    // how much the ball darkens towards its edge
  bool stars = false;
};

Layout LayoutFor(int n) {
  Layout l;
  l.n = n;
  // Whole pixels: the margin, corner and border fall on the pixel grid.
  const int wholeMargin = n / 32, wholeCorner = n / 8, wholeBorder = n / 64;
  const double margin = n <= 16 ? 0 : static_cast<double>(wholeMargin);
  l.left = margin;
  l.top = margin;
  l.right = n - margin;
  l.bottom = n - margin;
  const double inner = l.right - l.left;
  l.corner = std::max(2.0, static_cast<double>(wholeCorner));
  l.border = std::max(1.0, static_cast<double>(wholeBorder));
  // Whole rows, so the horizon is one sharp line.
  l.horizon = l.top + std::round(inner * 0.60);
  // The ball's edge falls on whole pixels: an even size puts its centre on a
  // pixel corner, and its radius is whole.
  l.ballX = n / 2.0;
  l.ballR = std::round(inner * 0.32);
  l.ballY = l.horizon + std::round(inner * 0.12) - l.ballR;
  // At 16 pixels a dark outline would melt into the dark sky: the ball's
  // bright top and light lower half carry the shape instead.
  l.rim = n <= 16 ? 0.0 : (n <= 48 ? 1.0 : n / 64.0);
  l.edgeShade = n <= 16 ? 0.3 : 0.55;
  l.squares = n <= 16 ? 4 : (n <= 48 ? 6 : (n <= 64 ? 8 : 10));
  l.mirrorTiles = n <= 32 ? 0.0 : (n <= 48 ? 1.4 : 2.2);
  l.stars = n >= 48;
  return l;
}

// Mean of the square wave that is 1 on [2k, 2k + 1) and 0 elsewhere, over
// [x - w/2, x + w/2]: far squares blend instead of beating against pixels.
double CheckerShare(double x, double w) {
  auto ramp = [](double v) {
    const double k = std::floor(v / 2.0);
    const double f = v - 2.0 * k;
    return k + std::min(f, 1.0);
  };
  if (w < 1e-9) {
    const double f = x / 2.0 - std::floor(x / 2.0);
    return f < 0.5 ? 1.0 : 0.0;
  }
  return (ramp(x + 0.5 * w) - ramp(x - 0.5 * w)) / w;
}

double Checker(double u, double v, double wu, double wv) {
  const double a = CheckerShare(u, wu), b = CheckerShare(v, wv);
  return a * b + (1.0 - a) * (1.0 - b);
}

Rgb Sky(const Layout& l, double y) {
  const double h = std::clamp((l.horizon - y) / (l.horizon - l.top), 0.0, 1.0);
  if (h < 0.18) return Mix(kGlow, kViolet, h / 0.18);
  if (h < 0.75) return Mix(kViolet, kNight, (h - 0.18) / 0.57);
  return kNight;
}

// The floor in perspective: depth grows as the rows near the horizon; w is
// one sample's width, so far squares average over what it covers.
Rgb Floor(const Layout& l, double x, double y, double w) {
  const double below = std::max(y - l.horizon, 1e-3);
  const double foot = l.ballY + l.ballR - l.horizon;  // the ball stands at depth 1
  const double depth = foot / below;
  const double tile = (l.right - l.left) / l.squares;
  const double u = (x - l.ballX) / tile * depth;
  const double v = (depth - 1.0) * 2.2 + 0.5;
  const double c = Checker(u + 0.5, v, w / tile * depth, w * depth * depth / foot * 2.2);
  Rgb col = Mix(kFloorDark, kFloorLight, c);
  // The ball's shadow where it stands.
  const double sx = (x - l.ballX) / (l.ballR * 1.1);
  const double sy = (y - (l.ballY + l.ballR)) / (l.ballR * 0.22);
  const double d2 = sx * sx + sy * sy;
  if (d2 < 1.0) col = col * (0.35 + 0.65 * d2);
  // Far away the squares melt into the glow.
  const double fog = std::clamp(1.0 - below / (l.bottom - l.horizon) * 3.5, 0.0, 1.0);
  return Mix(col, kGlow, fog * fog);
}

Rgb MirrorSky(double up) {
  if (up < 0.1) return Mix(kMirrorGlow, kMirrorViolet, up / 0.1);
  if (up < 0.6) return Mix(kMirrorViolet, kMirrorBlue, (up - 0.1) / 0.5);
  return kMirrorBlue;
}

// The chrome: what the mirror sees along the view ray reflected at the
// point (dx, dy) of the unit disc, plus the light's glint at the upper left.
Rgb Ball(const Layout& l, double dx, double dy, double w) {
  const double nz = std::sqrt(std::max(0.0, 1.0 - dx * dx - dy * dy));
  const double nx = dx, ny = -dy;  // y up
  // The eye looks along +z; the ball faces it with -z.
  const double rx = 2.0 * nz * nx, ry = 2.0 * nz * ny, rz = 1.0 - 2.0 * nz * nz;
  Rgb seen;
  if (ry >= 0) {
    seen = MirrorSky(ry / std::sqrt(rx * rx + ry * ry + rz * rz));
  } else {
    // The floor one radius below the centre, seen in the mirror.
    const double t = (-1.0 - ny) / ry;
    const double fx = nx + rx * t, fz = -nz + rz * t;
    const double spread = w / l.ballR * (1.0 + t) * 2.0;
    const double c = l.mirrorTiles > 0 ? Checker(fx * l.mirrorTiles + 0.5, fz * l.mirrorTiles,
                                                 spread * l.mirrorTiles, spread * l.mirrorTiles)
                                       : 0.9;
    seen = Mix(kFloorDark, kFloorLight, c);
    const double len = std::sqrt(rx * rx + ry * ry + rz * rz);
    const double near = std::clamp(-ry / len / 0.35, 0.0, 1.0);
    seen = Mix(kMirrorGlow, seen, near);
  }
  Rgb c = seen * 0.86 + Rgb{0.95, 0.95, 1.0} * 0.05;
  // The glint, towards the light: the 32nd power of the cosine.
  const double lx = -0.45, ly = 0.62, lz = -0.64;  // about unit length
  double g = std::max(0.0, (rx * lx + ry * ly + rz * lz) / std::sqrt(rx * rx + ry * ry + rz * rz));
  for (int i = 0; i < 5; ++i) g *= g;
  // The edge darkens towards the rim, so the round shape reads at 16 pixels.
  const double edge = std::clamp((1.0 - nz) * 1.6 - 0.6, 0.0, 1.0);
  c = Mix(c, c * (1.0 - l.edgeShade), edge);
  return c + Rgb{1, 1, 1} * (1.1 * g);
}

// Distance outside the rounded tile (negative inside).
double OutsideTile(const Layout& l, double x, double y) {
  const double cx = std::clamp(x, l.left + l.corner, l.right - l.corner);
  const double cy = std::clamp(y, l.top + l.corner, l.bottom - l.corner);
  const double dx = x - cx, dy = y - cy;
  const double d = std::sqrt(dx * dx + dy * dy);
  if (d > 0) return d - l.corner;
  return -std::min({x - l.left, l.right - x, y - l.top, l.bottom - y}) - l.corner;
}

// A few fixed stars in the dark of the sky, on whole pixels.
bool Star(const Layout& l, int px, int py) {
  if (!l.stars) return false;
  static const double kAt[][2] = {{0.16, 0.14}, {0.30, 0.24}, {0.74, 0.12}, {0.86, 0.28},
                                  {0.62, 0.07}, {0.22, 0.34}, {0.80, 0.40}, {0.10, 0.44}};
  for (const auto& s : kAt) {
    const int sx = static_cast<int>(l.left + s[0] * (l.right - l.left));
    const int sy = static_cast<int>(l.top + s[1] * (l.right - l.left));
    const int arm = l.n >= 128 ? l.n / 128 : 0;  // a small cross on the large sizes
    if ((px == sx && py >= sy - arm && py <= sy + arm) || (py == sy && px >= sx - arm && px <= sx + arm)) {
      return true;
    }
  }
  return false;
}

struct Image {
  int size = 0;
  std::vector<uint8_t> rgba;
};

uint8_t To8(double v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

Image Draw(int n) {
  const Layout l = LayoutFor(n);
  const int sub = n <= 64 ? 8 : 4;  // samples across a pixel
  const double w = 1.0 / sub;
  Image img{n, std::vector<uint8_t>(static_cast<size_t>(n * n * 4))};
  for (int py = 0; py < n; ++py) {
    for (int px = 0; px < n; ++px) {
      Rgb sum;
      int covered = 0;
      for (int sy = 0; sy < sub; ++sy) {
        for (int sx = 0; sx < sub; ++sx) {
          const double x = px + (sx + 0.5) * w, y = py + (sy + 0.5) * w;
          const double out = OutsideTile(l, x, y);
          if (out > 0) continue;
          ++covered;
          Rgb c;
          const double bx = (x - l.ballX) / l.ballR, by = (y - l.ballY) / l.ballR;
          const double r = std::sqrt(bx * bx + by * by) * l.ballR;  // pixels from the ball's centre
          const bool onBall = r < l.ballR - l.rim;
          if (out > -l.border || (!onBall && r < l.ballR)) {
            c = kRim;  // the tile's border and the ball's outline
          } else if (onBall) {
            c = Ball(l, bx, by, w);
          } else if (y < l.horizon) {
            c = Star(l, px, py) ? Rgb{0.95, 0.95, 1.0} : Sky(l, y);
          } else {
            c = Floor(l, x, y, w);
          }
          sum = sum + c;
        }
      }
      uint8_t* q = &img.rgba[static_cast<size_t>((py * n + px) * 4)];
      if (covered > 0) {
        const Rgb c = sum * (1.0 / covered);
        q[0] = To8(c.r);
        q[1] = To8(c.g);
        q[2] = To8(c.b);
      }
      q[3] = To8(static_cast<double>(covered) / (sub * sub));
    }
  }
  return img;
}

bool WriteSource(const std::string& path, const Image& img) {
  std::ofstream out(path, std::ios::binary);
  out << "// Made by preview-icon.\n"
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
  if (argc != 3) {
    std::fprintf(stderr, "usage: preview-icon OUTDIR WINDOW_ICON_CPP\n");
    return host::exit_code::kUsage;
  }
  const std::string dir = argv[1];
  for (const int n : kSizes) {
    const std::string path = dir + "/preview-" + std::to_string(n) + ".png";
    const Image img = Draw(n);
    if (!mkdata::WritePng(path, img.size, img.size, 4, img.rgba.data())) {
      std::fprintf(stderr, "preview-icon: cannot write %s\n", path.c_str());
      return host::exit_code::kCannotWrite;
    }
  }
  if (!WriteSource(argv[2], Draw(kWindowIconSize))) {
    std::fprintf(stderr, "preview-icon: cannot write %s\n", argv[2]);
    return host::exit_code::kCannotWrite;
  }
  return 0;
}
