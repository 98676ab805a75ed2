#include "wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
constexpr int kDuskFirst = 214;  // one per row of the dusk band, 214..237
constexpr int kDuskLast = 237;
constexpr int kTitleFirst = 238;  // the chrome of the title in the sky, 238..255
constexpr int kTitleLast = 255;
constexpr int kSunTop = 15;  // the sun shares the gold of the raised letters
constexpr int kSunBottom = 4;

// The closing wipe clears rows 1..75 to colour 0: the whole picture (night,
// stars, title, dusk, sun, hills and the glow of the horizon) lies in that
// band, and row 0 and everything below row 75 are colour 0, the carpet's
// ground, so that nothing of the picture is left when the wipe has passed.
constexpr int kHorizonRow = 75;
constexpr int kDuskRow = 51;

// The carpet's word as dot-matrix letters: the house lettering sampled at
// the points of its 4 x 6 grid, five dots across and seven deep. One strip
// per dot across; along the carpet the dot rows take 14, 12, ..., 2 bitmap
// columns from the top down, about as the square of their depth grows, so
// that the far carpet's squeeze is undone when a letter is near and large,
// and twice as many as that alone would need: a letter then reaches over
// the whole depth of the carpet as its foot comes near, long enough to be
// read as it rolls (any longer and its top is still being laid in the
// distance when its foot leaves the screen). Letters that thin survive the
// wave far better than outline letters, and all four of a line lie within
// the middle strips, which stay on screen longest.
constexpr const char* kCarpetLines[2] = {"VOR", "KANT"};
constexpr int kRowColumns[7] = {14, 12, 10, 8, 6, 4, 2};  // dot row 0 (top, far) to 6 (foot, near)
constexpr int kLineColumns = 56;
constexpr int kLineGap = 10;
constexpr int kWordRepeats = 1;
constexpr int kBlockColumns = 201;  // the word once per pass of the bitmap
constexpr int kLetterPitch = 7;     // five dots and a gap of two strips
constexpr int kCentreStrip = 16;

bool LetterDot(char c, int u, int v) {
  return StrokeDistance(c, u, v) < 0.55;
}

// Ridge line of a range of hills: midpoint displacement over 512 columns,
// of which the picture shows the first 320; always above the horizon.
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
  for (int& v : h) v = std::clamp(v, kDuskRow + 4, kHorizonRow - 1);
  return h;
}

// The demo's name in chrome letters across the night sky.
constexpr const char* kSkyTitle = "VORKANT";
// Clear of the top edge by six rows and of the dusk by four.
constexpr double kTitleTop = 10.0, kTitleScaleX = 7.0, kTitleScaleY = 5.6, kTitleHalf = 3.2;
constexpr double kTitleAdvance = 40.0;

double TitleDistance(double x, double y) {
  const double width = 6 * kTitleAdvance + 4 * kTitleScaleX;
  double best = 1e9;
  for (int k = 0; kSkyTitle[k] != 0; ++k) {
    const FontFrame f{(320.0 - width) / 2.0 + k * kTitleAdvance, kTitleTop, kTitleScaleX, kTitleScaleY};
    best = std::min(best, StrokeDistance(kSkyTitle[k], x, y, f));
  }
  return best;
}

}  // namespace

std::vector<uint8_t> WaveBitmap() {
  std::vector<uint8_t> bitmap(static_cast<size_t>(layout::kWaveStrips * layout::kWaveStripLength), 0);
  auto at = [&](int strip, int column) -> uint8_t& {
    return bitmap[static_cast<size_t>(strip * layout::kWaveStripLength + column)];
  };
  // The word comes three times per pass of the bitmap, each time as two lines
  // of dot-matrix letters: the first line takes the first columns consumed
  // (199 downwards), so it arrives first, each letter with its foot nearest
  // the viewer.
  for (int block = 0; block < kWordRepeats; ++block) {
    const int first = 199 - kBlockColumns * block;
    for (int line = 0; line < 2; ++line) {
      const char* text = kCarpetLines[line];
      const int letters = static_cast<int>(std::strlen(text));
      const int foot = first - line * (kLineColumns + kLineGap);  // first column of the line's foot row
      const int left = kCentreStrip - (letters * kLetterPitch - 2) / 2;
      const int right = left + letters * kLetterPitch - 3;
      // A dark plate under the line keeps the gold dots apart from the carpet's own shades.
      for (int column = foot - kLineColumns; column <= foot + 1; ++column)
        for (int strip = left - 1; strip <= right + 1; ++strip)
          if (column >= 0 && column <= 200) at(strip, column) = 1;
      for (int i = 0; i < letters; ++i) {
        int column = foot;  // the foot row is consumed first
        for (int row = 6; row >= 0; --row) {
          for (int k = 0; k < kRowColumns[row]; ++k, --column)
            for (int dot = 0; dot <= 4; ++dot)
              if (column >= 0 && LetterDot(text[i], dot, row)) at(left + kLetterPitch * i + dot, column) = 15;
        }
      }
    }
  }
  return bitmap;
}

Palette WavePalette() {
  Palette p{};
  SetEntry(p, 0, {0, 0, 6});  // the night sky and the carpet's ground
  // The plate under the raised letters: a mid-blue above the ground's, so
  // that the carpet's surface still shows where the letters ride on it.
  SetEntry(p, 1, {12, 20, 44});
  const PaletteKey gold[] = {
      {2, {20, 6, 2}}, {6, {44, 18, 4}}, {10, {60, 38, 8}}, {12, {63, 48, 14}}, {15, {63, 63, 40}}};
  FillKeyed(p, gold, 5);
  SetEntry(p, kWaveGridColour, {30, 50, 63});
  // The carpet stays in dim blues so that the gold letters carried through it stand out.
  const PaletteKey carpet[] = {
      {kWaveShadeFirst, {3, 4, 16}}, {100, {7, 14, 32}}, {160, {14, 26, 46}}, {kWaveShadeLast, {26, 40, 56}}};
  FillKeyed(p, carpet, 4);
  // Beyond the shades a dot can reach, in case one comes nearer than expected.
  for (int i = kWaveShadeLast + 1; i < kDuskFirst; ++i) SetEntry(p, i, {30, 44, 58});
  const PaletteKey far[] = {{kFarRidge, {26, 10, 30}}, {kFarRidge + 3, {14, 5, 20}}};
  FillKeyed(p, far, 2);
  const PaletteKey nearRange[] = {{kNearRidge, {10, 3, 14}}, {kNearRidge + 3, {3, 1, 6}}};
  FillKeyed(p, nearRange, 2);
  SetEntry(p, 25, {8, 2, 10});
  SetEntry(p, 26, {8, 2, 10});
  SetEntry(p, kStarDim, {30, 30, 40});
  SetEntry(p, kStarBright, {58, 58, 63});
  SetEntry(p, kHorizonGlow, {63, 44, 30});
  // Dusk from just above the night's colour down to the glow at the horizon.
  const PaletteKey dusk[] = {
      {kDuskFirst, {3, 1, 12}}, {222, {16, 4, 28}}, {230, {40, 8, 38}}, {kDuskLast, {60, 24, 34}}};
  FillKeyed(p, dusk, 4);
  // Chrome: sky blue to white above the metal's horizon line, dark, then warm gold.
  const PaletteKey chrome[] = {{kTitleFirst, {14, 22, 54}},
                               {kTitleFirst + 7, {58, 60, 63}},
                               {kTitleFirst + 8, {14, 6, 4}},
                               {kTitleFirst + 10, {34, 16, 6}},
                               {kTitleLast, {63, 54, 32}}};
  FillKeyed(p, chrome, 5);
  return p;
}

IndexedPicture WavePicture() {
  IndexedPicture pic;
  pic.pixels.assign(320 * 200, 0);
  pic.palette.fill(63);  // the screen stays white while the picture loads

  // Night above the dusk band (colour 0, the wipe's own), dusk below, one colour a row.
  for (int y = kDuskRow; y < kHorizonRow; ++y)
    for (int x = 0; x < 320; ++x) PixelAt(pic, x, y) = static_cast<uint8_t>(kDuskFirst + y - kDuskRow);
  // Stars in the night band.
  Rng rng{0x5EED0101u};
  for (int i = 0; i < 120; ++i) {
    const int x = RandomIn(rng, 0, 319);
    const int y = RandomIn(rng, 1, kDuskRow - 2);
    PixelAt(pic, x, y) = static_cast<uint8_t>(RandomIn(rng, 0, 3) == 0 ? kStarBright : kStarDim);
  }
  // The title, one chrome colour per band of rows.
  const double titleRows = 6.0 * kTitleScaleY + 2.0 * kTitleHalf;
  for (int y = 1; y < kDuskRow; ++y)
    for (int x = 0; x < 320; ++x) {
      if (TitleDistance(x + 0.5, y + 0.5) >= kTitleHalf) continue;
      const double t = std::clamp((y + 0.5 - kTitleTop + kTitleHalf) / titleRows, 0.0, 0.999);
      PixelAt(pic, x, y) =
          static_cast<uint8_t>(kTitleFirst + static_cast<int>(t * (kTitleLast - kTitleFirst + 1)));
    }
  // The sun, half set, cut by widening gaps towards the horizon.
  constexpr int sunX = 160, sunY = 80, sunR = 25;
  for (int y = sunY - sunR; y < kHorizonRow; ++y) {
    const int dy = y - (sunY - sunR);
    if (dy > 8) {
      const int band = (dy + 1) % 6;
      if (band < (dy - 4) / 5) continue;
    }
    for (int x = sunX - sunR; x <= sunX + sunR; ++x) {
      const int dx = x - sunX, dyc = y - sunY;
      if (dx * dx + dyc * dyc > sunR * sunR) continue;
      const int c = kSunTop - dy * (kSunTop - kSunBottom) / (kHorizonRow - (sunY - sunR));
      PixelAt(pic, x, y) = static_cast<uint8_t>(c);
    }
  }
  // Two ranges of hills in front of the sun.
  const std::vector<int> farRidge = Ridge(0x5EED0102u, 70, 3);
  const std::vector<int> nearRidge = Ridge(0x5EED0103u, 73, 1);
  for (int x = 0; x < 320; ++x) {
    const int top = farRidge[static_cast<size_t>(x)];
    for (int y = top; y < kHorizonRow; ++y)
      PixelAt(pic, x, y) = static_cast<uint8_t>(kFarRidge + std::min(3, (y - top) / 3));
    const int ntop = nearRidge[static_cast<size_t>(x)];
    for (int y = ntop; y < kHorizonRow; ++y)
      PixelAt(pic, x, y) = static_cast<uint8_t>(kNearRidge + std::min(3, (y - ntop) / 2));
  }
  // A thin glow on the horizon; below it the dots run on colour 0.
  for (int x = 0; x < 320; ++x) PixelAt(pic, x, kHorizonRow) = kHorizonGlow;
  return pic;
}

}  // namespace mkdata
