#include "wave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "carpet.h"
#include "font.h"
#include "resources/layout.h"
#include "rng.h"

namespace mkdata {

namespace {

// Picture colours: 17..29 cost one byte as literals, 214..255 (above every
// depth shade a dot can take) two.
constexpr int kRidge = 17;    // 17..20
constexpr int kSeaLast = 26;  // the sea's last colours, 21..26, the darkest
constexpr int kStarDim = 27;
constexpr int kStarBright = 28;
constexpr int kHorizonGlow = 29;
constexpr int kDuskFirst = 214;   // one per row of the dusk band, 214..229
constexpr int kSeaFirst = 230;    // the sea, a colour a row, 230..237 then 21..26
constexpr int kTitleFirst = 238;  // the chrome of the title in the sky, 238..255
constexpr int kTitleLast = 255;
constexpr int kSunTop = 15;  // the sun's gold
constexpr int kSunBottom = 4;

// The closing wipe clears rows 1..75 to colour 0, so the whole picture lies
// in that band: night, stars, title, dusk, the sun on the horizon, and below
// it a sea that darkens row by row into colour 0 at row 75. Row 0 and
// everything below row 75 are colour 0, the carpet's ground, which the
// carpet's far edge (depth 450, row 112 at the highest) never reaches: the
// sea carries on into it, so the rows between read as the night's water
// and not as a hole, and when the wipe has passed nothing of the picture is
// left.
constexpr int kHorizonRow = 60;
constexpr int kSeaRows = 16;  // 60..75
constexpr int kDuskRow = 44;

// The sea's colour on its row k (0 at the horizon).
int SeaColour(int k) {
  return k < 8 ? kSeaFirst + k : kSeaLast - (kSeaRows - 1 - k);
}
// The carpet's word, one large letter at a time. The program fixes the
// carpet's grid: 33 strips across, 6 * 330 / depth pixels apart, and a
// bitmap column along the depth every 7.7 depth units on average; but a dot
// takes its cell in the order dots leave the screen, so a column's 33 cells
// are laid over two to four frames and the next column starts wherever the
// last one ended. A letter is therefore not drawn into the bitmap as a
// picture: the carpet is flown as the show flies it, and at the frame the
// letter is read (its foot at kFootDepth, at the bottom of the screen)
// every cell takes the colour of the letter lying on the floor where its
// dot is: the strip gives the letter's column, the dot's depth its row.
// Each pass of the bitmap lays the cells a little differently, so a cell
// takes the colour most passes ask for. The wave is left out: it stands
// somewhere else in every pass.
//
// Letters a few strips wide showed only as streaks along the strips, which
// lie 10 to 20 pixels apart near the viewer: a letter takes the carpet's
// middle 15 strips. Round its strokes the carpet keeps its own depth shades:
// a dark plate there read as a hole in the landscape under the sky, and gold
// dots among blue ones read as well as gold dots alone.
constexpr const char* kCarpetWord = "VOR KANT";
// The first letter's foot column and the columns from one foot to the next:
// of the layouts near these, the one whose four passes agree best.
constexpr int kFirstFootColumn = 191;
constexpr int kLetterColumns = 25;
constexpr int kLeftStrip = 9, kRightStrip = 23;
constexpr int kFootDepth = 102;    // where a letter's foot is when it is read (450 - 3 k)
constexpr int kLetterDepth = 150;  // from its foot to its top
constexpr int kAnchorStrip = 16;   // the cell whose flight times a letter's foot
constexpr int kRespawnDepth = 450;
constexpr int kFramesBeforeWipe = 2230;
// Values that raise no dot (1 / 3 and 2 / 3 are 0): with them the frame a
// dot leaves the screen does not depend on the bitmap, and neither does the
// cell every later dot takes, which the design relies on.
constexpr uint8_t kGround = 0;  // shaded by depth, also round a letter's strokes
constexpr uint8_t kLetter = 2;

// Screen rows below the centre, without the wave.
double CarpetRow(double depth) {
  return 330.0 * 30 / depth;
}

}  // namespace

std::vector<CarpetLetter> CarpetLetters() {
  std::vector<CarpetLetter> letters;
  int column = kFirstFootColumn;
  for (const char* p = kCarpetWord; *p != 0; ++p) {
    if (*p == ' ') {
      column -= kLetterColumns / 2;
    } else {
      letters.push_back({*p, column, {}});
      column -= kLetterColumns;
    }
  }
  // One reading per pass of the bitmap: when the anchor cell of the foot
  // reaches kFootDepth, counted from the frame it was sent back in (it may
  // have left the screen by then).
  const std::vector<uint8_t> ground(static_cast<size_t>(layout::kWaveStrips * layout::kWaveStripLength),
                                    kGround);
  CarpetFlight flight(ground);
  for (int t = 1; t <= kFramesBeforeWipe; ++t)
    for (const CarpetDot& d : flight.Step())
      for (CarpetLetter& letter : letters)
        if (d.strip == kAnchorStrip && d.column == letter.footColumn && d.depth == kRespawnDepth - 3) {
          const int read = t - 1 + (kRespawnDepth - kFootDepth) / 3;
          if (read <= kFramesBeforeWipe) letter.readFrames.push_back(read);
        }
  return letters;
}

int CarpetLetterSample(char c, int strip, int depth) {
  // The house lettering with every stroke a single line of dots: half a strip
  // either side of its centre across the carpet, so one strip wide, and 1.4
  // bitmap columns along it, which keeps a stroke whole in the passes that
  // lay its cells a column off. Bands several strips wide read as rows of
  // separate streaks; a single dotted line reads as a line, in gold among
  // the blue dots round it.
  constexpr double kStripsPerUnit = (kRightStrip - kLeftStrip) / kFontWidth;
  constexpr double kColumnsPerUnit = 3.0, kHalfStrip = 0.7, kHalfColumns = 1.4;
  const double u = (strip - kLeftStrip) / kStripsPerUnit;
  // Rows even on the screen when the letter is read, so that the far rows
  // are not squeezed into the horizon.
  const double top = CarpetRow(kFootDepth + kLetterDepth), foot = CarpetRow(kFootDepth);
  const double v = kFontHeight * (CarpetRow(depth) - top) / (foot - top);
  if (u < -0.6 || u > kFontWidth + 0.6 || v < -0.6 || v > kFontHeight + 0.6) return 0;
  // Distances measured in strips across and in kHalfColumns / kHalfStrip columns along.
  const double squeeze = kHalfStrip / kHalfColumns;
  const FontFrame frame{0, 0, kStripsPerUnit, kColumnsPerUnit * squeeze};
  return StrokeDistance(c, u * kStripsPerUnit, v * kColumnsPerUnit * squeeze, frame) < kHalfStrip ? 2 : 1;
}

namespace {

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
// Clear of the top edge by six rows; its foot meets the dusk.
constexpr double kTitleTop = 10.0, kTitleScaleX = 7.0, kTitleScaleY = 5.0, kTitleHalf = 3.2;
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
  std::vector<uint8_t> bitmap(static_cast<size_t>(layout::kWaveStrips * layout::kWaveStripLength), kGround);
  const std::vector<CarpetLetter> letters = CarpetLetters();
  // Votes per cell over the readings: stroke, round a stroke.
  std::vector<std::array<int, 2>> votes(bitmap.size(), {0, 0});
  CarpetFlight flight(bitmap);
  for (int t = 1; t <= kFramesBeforeWipe; ++t) {
    const std::vector<CarpetDot>& drawn = flight.Step();
    for (const CarpetLetter& letter : letters) {
      if (std::find(letter.readFrames.begin(), letter.readFrames.end(), t) == letter.readFrames.end())
        continue;
      for (const CarpetDot& d : drawn) {
        if (d.strip < 0 || std::abs(d.column - letter.footColumn) > kLetterColumns) continue;
        const int sample = CarpetLetterSample(letter.c, d.strip, d.depth);
        if (sample != 0)
          votes[static_cast<size_t>(d.strip * layout::kWaveStripLength + d.column)]
               [static_cast<size_t>(2 - sample)]++;
      }
    }
  }
  for (size_t i = 0; i < bitmap.size(); ++i) {
    const auto& v = votes[i];
    if (v[0] + v[1] > 0) bitmap[i] = v[0] >= v[1] ? kLetter : kGround;
  }
  return bitmap;
}

Palette WavePalette() {
  Palette p{};
  SetEntry(p, 0, {0, 0, 6});  // the night sky and the carpet's ground
  // Entry 1 is in no bitmap; the letters are a pale gold well above the
  // carpet's nearest blue.
  SetEntry(p, 1, {12, 20, 44});
  SetEntry(p, kLetter, {63, 60, 36});
  // The sun's gold.
  const PaletteKey gold[] = {
      {4, {32, 12, 3}}, {6, {44, 18, 4}}, {10, {60, 38, 8}}, {12, {63, 48, 14}}, {15, {63, 63, 40}}};
  FillKeyed(p, gold, 5);
  SetEntry(p, kWaveGridColour, {30, 50, 63});
  // The carpet stays in dim blues so that the gold letters carried through it stand out.
  const PaletteKey carpet[] = {{kWaveShadeFirst, {5, 8, 24}},
                               {100, {10, 18, 40}},
                               {160, {17, 30, 50}},
                               {kWaveShadeLast, {26, 40, 58}}};
  FillKeyed(p, carpet, 4);
  // Beyond the shades a dot can reach, in case one comes nearer than expected.
  for (int i = kWaveShadeLast + 1; i < kDuskFirst; ++i) SetEntry(p, i, {30, 44, 58});
  const PaletteKey ridge[] = {{kRidge, {22, 8, 28}}, {kRidge + 3, {10, 3, 16}}};
  FillKeyed(p, ridge, 2);
  SetEntry(p, kStarDim, {30, 30, 40});
  SetEntry(p, kStarBright, {58, 58, 63});
  SetEntry(p, kHorizonGlow, {63, 44, 30});
  // Dusk from just above the night's colour down to the glow at the horizon.
  const PaletteKey dusk[] = {
      {kDuskFirst, {3, 1, 12}}, {220, {16, 4, 28}}, {225, {40, 8, 38}}, {229, {60, 24, 34}}};
  FillKeyed(p, dusk, 4);
  // The sea reflects the dusk, dimmer, and fades to the night's colour 0.
  const Rgb6 sea[kSeaRows] = {{46, 16, 42}, {40, 13, 39}, {35, 11, 36}, {30, 9, 33}, {26, 7, 30}, {22, 6, 27},
                              {18, 5, 24},  {15, 4, 21},  {12, 3, 18},  {9, 2, 15},  {7, 1, 13},  {5, 1, 11},
                              {3, 0, 9},    {2, 0, 8},    {1, 0, 7},    {0, 0, 6}};
  for (int k = 0; k < kSeaRows; ++k) SetEntry(p, SeaColour(k), sea[k]);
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
  // The sea, one colour a row.
  for (int k = 0; k < kSeaRows; ++k)
    for (int x = 0; x < 320; ++x) PixelAt(pic, x, kHorizonRow + k) = static_cast<uint8_t>(SeaColour(k));
  // The sun, half set, cut by widening gaps towards the horizon.
  constexpr int sunX = 160, sunR = 16;
  for (int y = kHorizonRow - sunR; y < kHorizonRow; ++y) {
    const int dy = y - (kHorizonRow - sunR);
    if (dy > 6) {
      const int band = (dy + 1) % 5;
      if (band < (dy - 3) / 4) continue;
    }
    for (int x = sunX - sunR; x <= sunX + sunR; ++x) {
      const int dx = x - sunX, dyc = y - kHorizonRow;
      if (dx * dx + dyc * dyc > sunR * sunR) continue;
      PixelAt(pic, x, y) = static_cast<uint8_t>(kSunTop - dy * (kSunTop - kSunBottom) / sunR);
    }
  }
  // Glints of the dusk on the water, fewer and dimmer towards the viewer.
  Rng waves{0x5EED0104u};
  for (int k = 1; k < kSeaRows; ++k)
    for (int i = 0; i < 24 - k; ++i) {
      const int x = RandomIn(waves, 0, 315), length = RandomIn(waves, 2, 7 - k / 3);
      for (int dx = 0; dx < length; ++dx)
        PixelAt(pic, x + dx, kHorizonRow + k) = static_cast<uint8_t>(SeaColour(k / 3));
    }
  // The sun's path on the water: broken streaks, narrower and dimmer
  // towards the viewer, gone before the sea meets the carpet's ground.
  for (int k = 1; k < kSeaRows - 2; k += 2) {
    const int half = sunR + 2 - k, gap = 3 + k / 3;
    for (int x = sunX - half; x <= sunX + half; ++x)
      if (std::abs(x - sunX - (k % 4 == 1 ? 4 : -4)) > gap / 2)
        PixelAt(pic, x, kHorizonRow + k) = static_cast<uint8_t>(13 - k * 9 / kSeaRows);
  }
  // Low hills on the far shore, left and right of the sun.
  const std::vector<int> ridge = Ridge(0x5EED0102u, kHorizonRow - 3, 3);
  for (int x = 0; x < 320; ++x) {
    if (std::abs(x - sunX) < sunR + 14) continue;
    const int top = ridge[static_cast<size_t>(x)];
    for (int y = top; y < kHorizonRow; ++y)
      PixelAt(pic, x, y) = static_cast<uint8_t>(kRidge + std::min(3, (y - top) / 2));
  }
  // A thin glow on the horizon.
  for (int x = 0; x < 320; ++x) PixelAt(pic, x, kHorizonRow) = kHorizonGlow;
  return pic;
}

}  // namespace mkdata
