#include "wave.h"

#include <algorithm>
#include <cmath>

#include "font.h"
#include "resources/layout.h"
#include "rng.h"

namespace mkdata {

namespace {

// Picture colours: 17..29 cost one byte as literals, 214..255 (above every
// depth shade a dot can take) two.
constexpr int kFarRidge = 17;   // 17..20
constexpr int kNearRidge = 21;  // 21..24
constexpr int kStarDim = 27;
constexpr int kStarBright = 28;
constexpr int kHorizonGlow = 29;
constexpr int kSkyFirst = 214;  // 214..255 top to bottom
constexpr int kSkyLast = 255;
constexpr int kSunTop = 15;  // the sun shares the gold of the raised letters
constexpr int kSunBottom = 4;

constexpr int kHorizonRow = 100;

constexpr const char* kCarpetWord = "VORKANT";
constexpr int kLetterColumns = 28;

// Height of the letter surface at a bitmap cell: 5 on the face, falling to
// 1 over the bevel; 0 off the letter.
// Cells are measured in strips across and columns along; a letter spans 20
// strips and 23 columns.
int LetterLift(char c, double strip, double row, const FontFrame& frame) {
  const double d = StrokeDistance(c, strip, row, frame);
  constexpr double half = 2.9;
  if (d < half - 1.6) return 5;
  if (d < half - 0.8) return 4;
  if (d < half) return 3;
  return 0;
}

// Ridge line of a mountain range: midpoint displacement over 512 columns,
// of which the picture shows the first 320.
std::vector<int> Ridge(uint32_t seed, int base, int rough) {
  std::vector<int> h(513, 0);
  Rng rng{seed};
  h[0] = base + RandomIn(rng, -rough, rough);
  h[512] = base + RandomIn(rng, -rough, rough);
  for (int step = 256; step >= 1; step /= 2) {
    const int amp = rough * step / 256 + 1;
    for (int x = step; x < 512; x += 2 * step) {
      h[static_cast<size_t>(x)] = (h[static_cast<size_t>(x - step)] + h[static_cast<size_t>(x + step)]) / 2 +
                                  RandomIn(rng, -amp, amp);
    }
  }
  for (int& v : h) v = std::clamp(v, 40, kHorizonRow - 1);
  return h;
}

}  // namespace

std::vector<uint8_t> WaveBitmap() {
  std::vector<uint8_t> bitmap(static_cast<size_t>(layout::kWaveStrips * layout::kWaveStripLength), 0);
  auto at = [&](int strip, int column) -> uint8_t& {
    return bitmap[static_cast<size_t>(strip * layout::kWaveStripLength + column)];
  };
  // The word runs down the columns: the first letter takes the first columns
  // consumed (199 downwards), each letter with its foot nearest the viewer.
  std::vector<int> lift(33 * 201, 0);
  for (int k = 0; kCarpetWord[k] != 0; ++k) {
    const int foot = 197 - kLetterColumns * k;  // column of the letter's bottom edge
    // Rows g count up from the foot; grid v = 6 is the foot.
    const FontFrame frame{6.0, 23.0, 5.0, -23.0 / 6.0};
    for (int g = -3; g < kLetterColumns - 3; ++g) {
      const int column = foot - g;
      if (column < 0 || column > 199) continue;
      for (int strip = 0; strip <= 32; ++strip)
        lift[static_cast<size_t>(column * 33 + strip)] = LetterLift(kCarpetWord[k], strip, g, frame);
    }
  }
  for (int column = 0; column <= 200; ++column) {
    for (int strip = 0; strip <= 32; ++strip) {
      const int l = lift[static_cast<size_t>(column * 33 + strip)];
      if (l > 0) {
        at(strip, column) = static_cast<uint8_t>(3 * l);
        continue;
      }
      // A shadow falls to the right and away from the viewer (smaller columns).
      const int sx = strip - 1, sc = column + 2;
      if (sx >= 0 && sc <= 200 && lift[static_cast<size_t>(sc * 33 + sx)] > 0) at(strip, column) = 1;
    }
  }
  return bitmap;
}

Palette WavePalette() {
  Palette p{};
  SetEntry(p, 0, {0, 0, 5});
  SetEntry(p, 1, {1, 1, 4});  // shadow of the raised letters
  const PaletteKey gold[] = {{2, {20, 6, 2}}, {6, {44, 18, 4}}, {10, {60, 38, 8}}, {15, {63, 60, 30}}};
  FillKeyed(p, gold, 4);
  SetEntry(p, kWaveGridColour, {30, 50, 63});
  const PaletteKey carpet[] = {
      {kWaveShadeFirst, {3, 4, 16}}, {100, {8, 18, 38}}, {160, {20, 40, 58}}, {kWaveShadeLast, {48, 60, 63}}};
  FillKeyed(p, carpet, 4);
  // Beyond the shades a dot can reach, in case one comes nearer than expected.
  for (int i = kWaveShadeLast + 1; i < kSkyFirst; ++i) SetEntry(p, i, {52, 62, 63});
  const PaletteKey far[] = {{kFarRidge, {26, 10, 30}}, {kFarRidge + 3, {14, 5, 20}}};
  FillKeyed(p, far, 2);
  const PaletteKey nearRange[] = {{kNearRidge, {10, 3, 14}}, {kNearRidge + 3, {3, 1, 6}}};
  FillKeyed(p, nearRange, 2);
  SetEntry(p, 25, {8, 2, 10});
  SetEntry(p, 26, {8, 2, 10});
  SetEntry(p, kStarDim, {30, 30, 40});
  SetEntry(p, kStarBright, {58, 58, 63});
  SetEntry(p, kHorizonGlow, {63, 44, 30});
  const PaletteKey sky[] = {{kSkyFirst, {2, 1, 10}},
                            {226, {10, 3, 24}},
                            {238, {28, 6, 36}},
                            {248, {46, 9, 38}},
                            {kSkyLast, {58, 20, 36}}};
  FillKeyed(p, sky, 5);
  return p;
}

IndexedPicture WavePicture() {
  IndexedPicture pic;
  pic.pixels.assign(320 * 200, 0);
  pic.palette.fill(63);  // the screen stays white while the picture loads

  // Sky: one colour per band of rows, no dither.
  constexpr int skyRows = kHorizonRow;
  for (int y = 0; y < skyRows; ++y) {
    const int c = kSkyFirst + y * (kSkyLast - kSkyFirst + 1) / skyRows;
    for (int x = 0; x < 320; ++x) PixelAt(pic, x, y) = static_cast<uint8_t>(c);
  }
  // Stars in the dark upper sky.
  Rng rng{0x5EED0101u};
  for (int i = 0; i < 90; ++i) {
    const int x = RandomIn(rng, 0, 319);
    const int y = RandomIn(rng, 1, 44);
    PixelAt(pic, x, y) = static_cast<uint8_t>(RandomIn(rng, 0, 3) == 0 ? kStarBright : kStarDim);
  }
  // The sun, cut by widening gaps towards the horizon.
  constexpr int sunX = 160, sunY = 66, sunR = 40;
  for (int y = sunY - sunR; y < kHorizonRow; ++y) {
    const int dy = y - sunY;
    if (dy > 0) {
      const int band = (dy + 3) % 8;
      if (band < 1 + dy / 10) continue;
    }
    for (int x = sunX - sunR; x <= sunX + sunR; ++x) {
      const int dx = x - sunX;
      if (dx * dx + dy * dy > sunR * sunR) continue;
      const int c = kSunTop - (y - (sunY - sunR)) * (kSunTop - kSunBottom) / (2 * sunR);
      PixelAt(pic, x, y) = static_cast<uint8_t>(c);
    }
  }
  // Two mountain ranges in front of the sun.
  const std::vector<int> farRidge = Ridge(0x5EED0102u, 88, 9);
  const std::vector<int> nearRidge = Ridge(0x5EED0103u, 95, 5);
  for (int x = 0; x < 320; ++x) {
    const int top = farRidge[static_cast<size_t>(x)];
    for (int y = top; y < kHorizonRow; ++y)
      PixelAt(pic, x, y) = static_cast<uint8_t>(kFarRidge + std::min(3, (y - top) / 4));
    const int ntop = nearRidge[static_cast<size_t>(x)];
    for (int y = ntop; y < kHorizonRow; ++y)
      PixelAt(pic, x, y) = static_cast<uint8_t>(kNearRidge + std::min(3, (y - ntop) / 3));
  }
  // A thin glow where the land meets the carpet; below it the dots run on colour 0.
  for (int x = 0; x < 320; ++x) PixelAt(pic, x, kHorizonRow) = kHorizonGlow;
  return pic;
}

}  // namespace mkdata
