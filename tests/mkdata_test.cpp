// The data set as the effects rely on it: the file map, the bounds of every
// table, the pictures read alike by an ordinary PCX decoder and by the demo's
// loader, the module slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "carpet.h"
#include "dataset.h"
#include "glyphs.h"
#include "music/modules.h"
#include "pcx.h"
#include "resources/layout.h"
#include "wave.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<uint8_t>& Gfx() {
  static const std::vector<uint8_t> gfx = ReadAll(fs::path(PREVIEW_DATA_DIR) / layout::kGfxName);
  if (gfx.size() != static_cast<size_t>(layout::kGfxSize))
    throw std::runtime_error("preview.gfx missing or wrong size");
  return gfx;
}

int16_t Word(const std::vector<uint8_t>& f, int32_t at) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(f[static_cast<size_t>(at)] | (f[static_cast<size_t>(at) + 1] << 8)));
}

// The arrays as the point data loader fills them, block 8 included.
struct Points {
  std::vector<int16_t> depth, x, y, sway, sinT, cosT;
  std::array<std::vector<int16_t>, 5> sx, sy, sz;  // 0: start positions, 1..4: shapes
};

Points LoadPoints(const std::vector<uint8_t>& f) {
  Points p;
  int32_t at = 0;
  auto next = [&]() {
    const int16_t v = Word(f, at);
    at += 2;
    return v;
  };
  for (int i = 0; i < layout::kDotCount; ++i) {
    p.depth.push_back(next());
    p.x.push_back(next());
    p.y.push_back(next());
  }
  for (int i = layout::kSwayFirst; i <= layout::kSwayLast; ++i) p.sway.push_back(next());
  for (int i = 0; i <= 360; ++i) {
    p.sinT.push_back(next());
    p.cosT.push_back(next());
  }
  for (int i = 0; i < layout::kPointCount; ++i)
    for (int s : {0, 1}) {
      p.sx[static_cast<size_t>(s)].push_back(next());
      p.sy[static_cast<size_t>(s)].push_back(next());
      p.sz[static_cast<size_t>(s)].push_back(next());
    }
  for (size_t s = 2; s <= 4; ++s)
    for (int i = 0; i < layout::kPointCount; ++i) {
      p.sx[s].push_back(next());
      p.sy[s].push_back(next());
      p.sz[s].push_back(next());
    }
  p.sx[4].back() = next();
  p.sy[4].back() = next();
  p.sz[4].back() = next();
  EXPECT_EQ(at, layout::kPointDataEnd);
  return p;
}

TEST(MkdataFiles, SizesMatchTheLayout) {
  const fs::path dir(PREVIEW_DATA_DIR);
  EXPECT_EQ(fs::file_size(dir / layout::kGfxName), static_cast<uintmax_t>(layout::kGfxSize));
  EXPECT_EQ(fs::file_size(dir / layout::kModule1Name), static_cast<uintmax_t>(layout::kModule1Size));
  EXPECT_EQ(fs::file_size(dir / layout::kModule2Name), static_cast<uintmax_t>(layout::kModule2Size));
  EXPECT_EQ(fs::file_size(dir / layout::kModule3Name), static_cast<uintmax_t>(layout::kModule3Size));
}

TEST(MkdataFiles, SecondRunWritesTheSameBytes) {
  const fs::path out = fs::temp_directory_path() / ("mkdata-again-" + std::to_string(::getpid()));
  fs::create_directories(out);
  const std::string cmd = std::string(PREVIEW_BIN_DIR) + "/preview-mkdata " + out.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* name :
       {layout::kGfxName, layout::kModule1Name, layout::kModule2Name, layout::kModule3Name})
    EXPECT_TRUE(ReadAll(out / name) == ReadAll(fs::path(PREVIEW_DATA_DIR) / name)) << name;
  fs::remove_all(out);
}

TEST(MkdataFiles, ModuleSlotsHoldTheHeadersAndModuleFilesAreBlank) {
  const int32_t slots[3] = {layout::kModule1Header, layout::kModule2Header, layout::kModule3Header};
  const char* names[3] = {layout::kModule1Name, layout::kModule2Name, layout::kModule3Name};
  for (int n = 0; n < 3; ++n) {
    const std::vector<uint8_t> module = music::ComposeModule(n + 1);
    const std::vector<uint8_t> file = ReadAll(fs::path(PREVIEW_DATA_DIR) / names[n]);
    ASSERT_EQ(file.size(), module.size());
    for (int i = 0; i < layout::kModuleHeaderSize; ++i) {
      ASSERT_EQ(file[static_cast<size_t>(i)], 0) << names[n] << " byte " << i;
      ASSERT_EQ(Gfx()[static_cast<size_t>(slots[n] + i)], module[static_cast<size_t>(i)])
          << "slot " << n << " byte " << i;
    }
    EXPECT_TRUE(std::equal(file.begin() + layout::kModuleHeaderSize, file.end(),
                           module.begin() + layout::kModuleHeaderSize));
    // Restored, the file is the module again: a four-channel M.K. module.
    EXPECT_EQ(std::string(module.begin() + 1080, module.begin() + 1084), "M.K.");
  }
  EXPECT_EQ(layout::kModule3Header + layout::kModuleHeaderSize, layout::kGfxSize);
}

TEST(MkdataFiles, UnreadRangesAreBlank) {
  EXPECT_EQ(Gfx()[layout::kUnusedByte], 0);
  for (int32_t i = layout::kUnusedBlock; i < layout::kUnusedBlockEnd; ++i)
    ASSERT_EQ(Gfx()[static_cast<size_t>(i)], 0);
}

// ---- Point data ---------------------------------------------------------------

// The dot field's frame arithmetic (depth step, sway phases, projection,
// respawn) for long enough that every phase value comes round several times.
TEST(MkdataPoints, DotFieldSwayLookupsStayInTheTable) {
  Points p = LoadPoints(Gfx());
  for (int16_t d : p.depth) {
    ASSERT_GT(d, 0);
    ASSERT_LE(d, 1301);
  }
  int swayX = 0, swayY = 0;
  bool upX = true, upY = true;
  int respawns = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    swayX += upX ? 3 : -3;
    swayY += upY ? 2 : -2;
    if (swayX > 1000) upX = false;
    if (swayX < 3) upX = true;
    if (swayY > 1000) upY = false;
    if (swayY < 3) upY = true;
    for (size_t i = 0; i < p.depth.size(); ++i) {
      int d = p.depth[i] - 3;
      if (d == 0) d = -1;
      const int ix = d + swayX, iy = d + swayY;
      ASSERT_GE(std::min(ix, iy), layout::kSwayFirst) << "dot " << i << " frame " << frame;
      ASSERT_LE(std::max(ix, iy), layout::kSwayLast) << "dot " << i << " frame " << frame;
      ASSERT_FALSE(p.x[i] == -32768 && d == -1);
      const int sx = p.x[i] / d + p.sway[static_cast<size_t>(ix + 300)] + 160;
      const int sy = p.y[i] / d + p.sway[static_cast<size_t>(iy + 300)] + 100;
      if (sx <= 0 || sx >= 320 || sy <= 0 || sy >= 200) {
        d = 300;
        ++respawns;
      }
      p.depth[i] = static_cast<int16_t>(d);
    }
  }
  EXPECT_GT(respawns, 10000);  // the dots really do fly out and come back
}

TEST(MkdataPoints, SwayIsASmoothDisplacement) {
  const Points p = LoadPoints(Gfx());
  int lo = 0, hi = 0;
  for (size_t i = 1; i < p.sway.size(); ++i) {
    ASSERT_LE(std::abs(p.sway[i] - p.sway[i - 1]), 1) << "index " << static_cast<int>(i) - 300;
    lo = std::min<int>(lo, p.sway[i]);
    hi = std::max<int>(hi, p.sway[i]);
  }
  EXPECT_LE(hi, 60);
  EXPECT_GE(lo, -60);
  EXPECT_GE(hi - lo, 20);  // it does sway
}

TEST(MkdataPoints, SineAndCosineOfWholeDegrees) {
  const Points p = LoadPoints(Gfx());
  for (int i = 0; i <= 360; ++i) {
    EXPECT_EQ(p.sinT[static_cast<size_t>(i)], std::lround(256.0 * std::sin(i * M_PI / 180.0))) << i;
    EXPECT_EQ(p.cosT[static_cast<size_t>(i)], std::lround(256.0 * std::cos(i * M_PI / 180.0))) << i;
  }
  EXPECT_EQ(Word(Gfx(), 17202), 0);    // sin 0
  EXPECT_EQ(Word(Gfx(), 17204), 256);  // cos 0
  EXPECT_EQ(Word(Gfx(), 18644), 256);  // cos 360
  EXPECT_EQ(p.sinT[30], 128);
  EXPECT_EQ(p.sinT[270], -256);
}

// Every point of the start and of the four shapes through RotatePoint at
// every angle the cloud uses, with the 16-bit limits checked on the way.
TEST(MkdataPoints, CloudRotationNeverOverflows) {
  const Points p = LoadPoints(Gfx());
  auto fits = [](int32_t v) { return v >= -32768 && v <= 32767; };
  for (size_t s = 0; s < 5; ++s) {
    for (int i = 0; i < layout::kPointCount; ++i) {
      const int32_t x = p.sx[s][static_cast<size_t>(i)], y = p.sy[s][static_cast<size_t>(i)],
                    z = p.sz[s][static_cast<size_t>(i)];
      ASSERT_LE(x * x + y * y + z * z, 100 * 100) << "set " << s << " point " << i;
      for (int a = 0; a <= 360; ++a) {
        const int32_t sa = p.sinT[static_cast<size_t>(a)], ca = p.cosT[static_cast<size_t>(a)];
        const int32_t s1 = ca * y - sa * z, s2 = sa * y + ca * z;
        ASSERT_TRUE(fits(s1) && fits(s2));
        const int32_t y1 = s1 >> 8, z1 = s2 >> 8;
        const int32_t s3 = ca * x + sa * z1, s4 = ca * z1 - sa * x;
        ASSERT_TRUE(fits(s3) && fits(s4));
        const int32_t x2 = s3 >> 8;
        const int32_t s5 = ca * x2 - sa * y1, s6 = sa * x2 + ca * y1;
        ASSERT_TRUE(fits(s5) && fits(s6));
        ASSERT_LE(std::abs(s5 >> 8), 102);
        ASSERT_LE(std::abs(s6 >> 8), 102);
      }
    }
  }
}

TEST(MkdataPoints, ShapesDifferAndTheExtraTripleAgrees) {
  const Points p = LoadPoints(Gfx());
  // The triple read last equals the one it replaces, so either reading gives the letter.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(Word(Gfx(), layout::kShape4LastTriple + 2 * k), Word(Gfx(), 34000 + 2 * k));
  for (size_t a = 0; a < 5; ++a)
    for (size_t b = a + 1; b < 5; ++b) {
      int same = 0;
      for (int i = 0; i < layout::kPointCount; ++i)
        same += p.sx[a][static_cast<size_t>(i)] == p.sx[b][static_cast<size_t>(i)] &&
                p.sy[a][static_cast<size_t>(i)] == p.sy[b][static_cast<size_t>(i)] &&
                p.sz[a][static_cast<size_t>(i)] == p.sz[b][static_cast<size_t>(i)];
      EXPECT_LT(same, 50) << "sets " << a << " and " << b;
    }
}

// ---- Palettes and the carpet bitmap ---------------------------------------------

int Brightness(const std::vector<uint8_t>& f, int32_t palette, int entry) {
  const auto at = static_cast<size_t>(palette + 3 * entry);
  return f[at] + f[at + 1] + f[at + 2];
}

TEST(MkdataPalettes, SixBitRampsInTheRightDirection) {
  for (int32_t i = layout::kDotFieldPalette; i < layout::kIntroPicture; ++i)
    ASSERT_LE(Gfx()[static_cast<size_t>(i)], 63);
  // Dot field: nearer dots (higher colour) are never darker; 20 is dim, 170 bright.
  for (int c = 21; c <= 170; ++c)
    EXPECT_GE(Brightness(Gfx(), layout::kDotFieldPalette, c),
              Brightness(Gfx(), layout::kDotFieldPalette, c - 1));
  EXPECT_LT(Brightness(Gfx(), layout::kDotFieldPalette, 20), 60);
  EXPECT_GT(Brightness(Gfx(), layout::kDotFieldPalette, 170), 170);
  // The hue moves with the depth: violet far off (red above green), cyan to
  // white near (green well above red, bright).
  const uint8_t* dots = Gfx().data() + layout::kDotFieldPalette;
  EXPECT_GT(dots[3 * 30], dots[3 * 30 + 1]);
  EXPECT_GT(dots[3 * 100 + 1], dots[3 * 100] + 15);
  EXPECT_GT(Brightness(Gfx(), layout::kDotFieldPalette, 130), 150);
  // The carpet's letters (2) are gold among its blue shades: brighter than
  // its nearest (213), red well above blue where every shade has blue above red.
  const uint8_t* wave = Gfx().data() + layout::kWavePalette;
  EXPECT_GT(Brightness(Gfx(), layout::kWavePalette, 2), Brightness(Gfx(), layout::kWavePalette, 213) + 20);
  EXPECT_GT(wave[3 * 2], wave[3 * 2 + 2] + 20);
  for (int c = 30; c <= 213; ++c) EXPECT_GT(wave[3 * c + 2], wave[3 * c]) << c;
  // Entry 0 of the dot field is the background, black; its red is the bitmap's last byte.
  EXPECT_EQ(Brightness(Gfx(), layout::kDotFieldPalette, 0), 0);
  // Carpet shades brighten as dots come nearer (255 - depth div 2).
  for (int c = 31; c <= 213; ++c)
    EXPECT_GE(Brightness(Gfx(), layout::kWavePalette, c), Brightness(Gfx(), layout::kWavePalette, c - 1));
  // Fire: black through red and yellow to white.
  EXPECT_EQ(Brightness(Gfx(), layout::kFirePalette, 0), 0);
  EXPECT_EQ(Brightness(Gfx(), layout::kFirePalette, 255), 189);
  for (int c = 1; c <= 255; ++c)
    EXPECT_GE(Brightness(Gfx(), layout::kFirePalette, c), Brightness(Gfx(), layout::kFirePalette, c - 1));
  const auto mid = static_cast<size_t>(layout::kFirePalette + 3 * 64);
  EXPECT_GT(Gfx()[mid], 4 * Gfx()[mid + 1]);  // heat 64 is red
}

TEST(MkdataWave, BitmapRaisesNoDotAndShowsOnlyItsStrips) {
  const uint8_t* bm = Gfx().data() + layout::kWaveBitmap;
  int letters = 0;
  for (int s = 0; s < layout::kWaveStrips; ++s)
    for (int c = 0; c < layout::kWaveStripLength; ++c) {
      const uint8_t v = bm[s * layout::kWaveStripLength + c];
      if (s > 32) {
        ASSERT_EQ(v, 0) << "strip " << s;  // never shown
      }
      // A raised dot leaves the screen a frame later and moves every cell
      // after it, which the letters' design does not allow for.
      ASSERT_LE(v, 2) << "strip " << s << " column " << c;
      letters += v == 2;
    }
  EXPECT_GT(letters, 500);  // the word, once per pass of the bitmap
  EXPECT_EQ(Gfx()[layout::kWaveBitmapEnd - 1], Gfx()[layout::kDotFieldPalette]);
}

// Each letter lies on the floor as designed in every pass of the bitmap, not
// only in the one its cells were first laid out for: at each frame it is
// read, the dots on its strokes are in the letters' colour and the dots
// round them in the carpet's.
TEST(MkdataWave, EveryLetterOfTheCarpetReadsInEveryPass) {
  const uint8_t* bm = Gfx().data() + layout::kWaveBitmap;
  const std::vector<uint8_t> bitmap(bm, bm + layout::kWaveStrips * layout::kWaveStripLength);
  const std::vector<mkdata::CarpetLetter> letters = mkdata::CarpetLetters();
  std::string word;
  for (const auto& l : letters) word += l.c;
  EXPECT_EQ(word, "VORKANT");
  int last = 0;
  for (const auto& l : letters) {
    EXPECT_GE(l.readFrames.size(), 4u) << l.c;
    for (int f : l.readFrames) last = std::max(last, f);
  }
  mkdata::CarpetFlight flight(bitmap);
  int strokes = 0, strokesLit = 0, plates = 0, platesLit = 0;
  while (flight.Frame() < last) {
    const std::vector<mkdata::CarpetDot>& drawn = flight.Step();
    for (const auto& l : letters) {
      if (std::find(l.readFrames.begin(), l.readFrames.end(), flight.Frame()) == l.readFrames.end()) continue;
      int stroke = 0, strokeLit = 0, plate = 0, plateLit = 0;
      for (const mkdata::CarpetDot& d : drawn) {
        if (d.strip < 0 || std::abs(d.column - l.footColumn) > 25) continue;
        const int want = mkdata::CarpetLetterSample(l.c, d.strip, d.depth);
        if (want == 2) {
          ++stroke;
          strokeLit += d.colour == 2;
        } else if (want == 1) {
          ++plate;
          plateLit += d.colour == 2;
        }
      }
      // The first pass flies the starting grid's dots out first and differs
      // most from the others, which outvote it where they disagree.
      EXPECT_GE(strokeLit * 3, stroke * 2) << l.c << " at frame " << flight.Frame();
      EXPECT_LE(plateLit * 6, plate) << l.c << " at frame " << flight.Frame();
      strokes += stroke, strokesLit += strokeLit, plates += plate, platesLit += plateLit;
    }
  }
  EXPECT_GE(strokesLit * 100, strokes * 94);
  EXPECT_LE(platesLit * 100, plates * 5);
}

// ---- Pictures -------------------------------------------------------------------

struct PictureRange {
  const char* name;
  int32_t start, end;
  int rows;
};
const PictureRange kPictures[] = {
    {"intro", layout::kIntroPicture, layout::kIntroPictureEnd, 200},
    {"glyphs", layout::kGlyphSheet, layout::kGlyphSheetEnd, mkdata::kGlyphSheetRows},
    {"wave", layout::kWavePicture, layout::kWavePictureEnd, 200}};

std::vector<uint8_t> Slice(int32_t start, int32_t end) {
  return {Gfx().begin() + start, Gfx().begin() + end};
}

int Header16(const std::vector<uint8_t>& f, size_t at) {
  return f[at] | (f[at + 1] << 8);
}

// Each scan line decodes to exactly 320 pixels, and no count byte is 0xC0
// (the demo takes it as a pixel, other decoders as an empty run).
void ExpectWellFormedLines(const std::vector<uint8_t>& f, int rows, const char* name) {
  size_t k = mkdata::kPcxHeaderSize;
  const size_t end = f.size() - mkdata::kPcxTrailerSize;
  for (int y = 0; y < rows; ++y) {
    int x = 0;
    while (x < 320) {
      ASSERT_LT(k, end) << name << " runs out in row " << y;
      const uint8_t b = f[k++];
      ASSERT_NE(b, 0xC0) << name << " row " << y;
      if (b > 0xC0) {
        ++k;
        x += b - 0xC0;
      } else {
        ++x;
      }
    }
    ASSERT_EQ(x, 320) << name << " run crosses the end of row " << y;
  }
  EXPECT_EQ(k, end) << name << " has bytes after its last row";
}

TEST(MkdataPictures, HeadersAndLinesAreOrdinaryPcx) {
  for (const PictureRange& r : kPictures) {
    const std::vector<uint8_t> f = Slice(r.start, r.end);
    EXPECT_EQ(f[0], 0x0A);
    EXPECT_EQ(f[1], 5);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 8);
    EXPECT_EQ(Header16(f, 4), 0);
    EXPECT_EQ(Header16(f, 6), 0);
    EXPECT_EQ(Header16(f, 8), 319) << r.name;
    EXPECT_EQ(Header16(f, 10), r.rows - 1) << r.name;
    EXPECT_EQ(f[65], 1);
    EXPECT_EQ(Header16(f, 66), 320);
    EXPECT_EQ(Header16(f, 68), 1);
    EXPECT_EQ(f[f.size() - mkdata::kPcxTrailerSize], 12);
    ExpectWellFormedLines(f, r.rows, r.name);
    // The demo's loader draws exactly the picture's rows: a 201st row of the
    // intro would land in the glyph sheet's page.
    const mkdata::DemoDecoded d = mkdata::DecodePcxLikeDemo(f.data(), f.size());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels.size(), static_cast<size_t>(320 * r.rows)) << r.name;
  }
}

bool HaveConvert() {
  return std::system("convert -version > /dev/null 2>&1") == 0;
}

TEST(MkdataPictures, ImageMagickAndTheDemoLoaderAgree) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const fs::path dir = fs::temp_directory_path() / ("mkdata-pcx-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const PictureRange& r : kPictures) {
    const std::vector<uint8_t> f = Slice(r.start, r.end);
    const fs::path pcx = dir / (std::string(r.name) + ".pcx"), rgb = dir / (std::string(r.name) + ".rgb");
    std::ofstream(pcx, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    const std::string cmd = "convert " + pcx.string() + " -depth 8 rgb:" + rgb.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << r.name;
    const std::vector<uint8_t> im = ReadAll(rgb);
    const mkdata::DemoDecoded d = mkdata::DecodePcxLikeDemo(f.data(), f.size());
    ASSERT_EQ(im.size(), d.pixels.size() * 3) << r.name;
    const uint8_t* trailer = f.data() + f.size() - 768;
    int mismatches = 0;
    for (size_t i = 0; i < d.pixels.size(); ++i)
      for (size_t c = 0; c < 3; ++c) mismatches += im[3 * i + c] != trailer[3 * d.pixels[i] + c];
    EXPECT_EQ(mismatches, 0) << r.name;
  }
  fs::remove_all(dir);
}

TEST(MkdataPictures, WaveBackgroundLoadsUnderWhite) {
  const std::vector<uint8_t> f = Slice(layout::kWavePicture, layout::kWavePictureEnd);
  const mkdata::DemoDecoded d = mkdata::DecodePcxLikeDemo(f.data(), f.size());
  for (uint8_t c : d.palette) ASSERT_EQ(c, 63);
}

// The closing wipe clears rows 1..75 to colour 0: the whole picture lies in
// that band, so that nothing of it is left when the wipe has passed; row 0,
// which the wipe leaves, and every row below the band are the carpet's ground.
TEST(MkdataPictures, WaveWipeLeavesNothingOfThePicture) {
  const std::vector<uint8_t> f = Slice(layout::kWavePicture, layout::kWavePictureEnd);
  const mkdata::DemoDecoded d = mkdata::DecodePcxLikeDemo(f.data(), f.size());
  for (size_t i = 0; i < d.pixels.size(); ++i) {
    const size_t row = i / 320;
    if (row == 0 || row > 75) {
      ASSERT_EQ(d.pixels[i], 0) << "row " << row << " column " << i % 320;
    }
  }
  int title = 0, sun = 0;
  for (size_t i = 320; i < 320 * 76; ++i) {
    title += d.pixels[i] >= 238;
    sun += d.pixels[i] >= 4 && d.pixels[i] <= 15;
  }
  EXPECT_GT(title, 1500);
  EXPECT_GT(sun, 300);
}

TEST(MkdataPictures, GlyphSheetCellsAndColours) {
  const std::vector<uint8_t> f = Slice(layout::kGlyphSheet, layout::kGlyphSheetEnd);
  const mkdata::DemoDecoded sheet = mkdata::DecodePcxLikeDemo(f.data(), f.size());
  const std::vector<uint8_t> i = Slice(layout::kIntroPicture, layout::kIntroPictureEnd);
  const mkdata::DemoDecoded intro = mkdata::DecodePcxLikeDemo(i.data(), i.size());
  auto ink = [&](int cx, int cy) {
    int n = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) n += sheet.pixels[static_cast<size_t>((cy + y) * 320 + cx + x)] != 0;
    return n;
  };
  for (char c = 'A'; c <= ']'; ++c) {
    const mkdata::GlyphCell cell = mkdata::GlyphCellOf(c);
    EXPECT_GT(ink(cell.x, cell.y), 40) << c;
  }
  EXPECT_EQ(ink(264, 48), 0);  // the blank cell of spaces
  EXPECT_EQ(mkdata::GlyphCellOf('R').x, 192);
  EXPECT_EQ(mkdata::GlyphCellOf('R').y, 24);
  EXPECT_EQ(mkdata::GlyphCellOf(']').x, 240);
  EXPECT_EQ(mkdata::GlyphCellOf('^').x, 264);
  // The words are shown under the intro palette while entries 0 and 2 fade:
  // no letter pixel may use either, and each must stand out from black and from grey 56.
  for (uint8_t v : sheet.pixels) {
    if (v == 0) continue;
    ASSERT_NE(v, 2);
    const int r = intro.palette[3 * v], g = intro.palette[3 * v + 1], b = intro.palette[3 * v + 2];
    ASSERT_GT(r + g + b, 0);
    ASSERT_NE(r == g && g == b, true) << "letter colour " << int(v) << " is a grey the fade passes through";
  }
}

// Gradients are drawn with the palette's own steps, not with a dither mesh:
// hardly any 2x2 block of a picture is a checkerboard of two colours.
TEST(MkdataPictures, GradientsHaveNoCheckerMesh) {
  for (const PictureRange& p : kPictures) {
    const std::vector<uint8_t> f = Slice(p.start, p.end);
    const mkdata::DemoDecoded d = mkdata::DecodePcxLikeDemo(f.data(), f.size());
    int blocks = 0, checkers = 0;
    for (int y = 0; y + 1 < p.rows; ++y)
      for (int x = 0; x + 1 < 320; ++x) {
        const uint8_t* a = &d.pixels[static_cast<size_t>(y * 320 + x)];
        ++blocks;
        checkers += a[0] != a[1] && a[0] == a[321] && a[1] == a[320];
      }
    std::printf("%s: %.2f %% of 2x2 blocks a checkerboard\n", p.name, 100.0 * checkers / blocks);
    EXPECT_LT(100 * checkers, blocks) << p.name;
  }
}

// Contrast ratio of two DAC colours, from their relative luminance.
double Luminance6(int r, int g, int b) {
  auto lin = [](int v6) {
    const double c = v6 / 63.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
double Contrast(double a, double b) {
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The title words' background brightens to grey 56 and fades to grey 1: at
// every grey of the fade a good part of each letter stands at 3:1 or more
// against it, its bright face on the dark greys and its dark rim on the
// light ones, and in the middle of the fade both.
TEST(MkdataPictures, TitleLettersReadThroughTheWholeFade) {
  const std::vector<uint8_t> f = Slice(layout::kGlyphSheet, layout::kGlyphSheetEnd);
  const mkdata::DemoDecoded sheet = mkdata::DecodePcxLikeDemo(f.data(), f.size());
  const std::vector<uint8_t> i = Slice(layout::kIntroPicture, layout::kIntroPictureEnd);
  const mkdata::DemoDecoded intro = mkdata::DecodePcxLikeDemo(i.data(), i.size());
  double worstShare = 1;
  int worstGrey = 0;
  for (int level = 1; level <= 56; ++level) {
    const double grey = Luminance6(level, level, level);
    int all = 0, reads = 0;
    for (char c = 'A'; c <= ']'; ++c) {
      const mkdata::GlyphCell cell = mkdata::GlyphCellOf(c);
      int letter = 0, letterReads = 0;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
          const uint8_t v = sheet.pixels[static_cast<size_t>((cell.y + y) * 320 + cell.x + x)];
          if (v == 0) continue;
          ++letter;
          const size_t e = 3 * static_cast<size_t>(v);
          letterReads +=
              Contrast(Luminance6(intro.palette[e], intro.palette[e + 1], intro.palette[e + 2]), grey) >= 3.0;
        }
      EXPECT_GT(10 * letterReads, 3 * letter) << c << " on grey " << level;
      all += letter;
      reads += letterReads;
    }
    const double share = static_cast<double>(reads) / all;
    if (share < worstShare) worstShare = share, worstGrey = level;
  }
  std::printf(
      "title letters: at least %.1f %% of their pixels at 3:1 or more on every grey of the fade "
      "(fewest on grey %d)\n",
      100 * worstShare, worstGrey);
  EXPECT_GE(worstShare, 0.40);
}

// ---- The encoder ------------------------------------------------------------------

mkdata::Palette Greys() {
  mkdata::Palette p{};
  for (int i = 0; i < 256; ++i)
    p[static_cast<size_t>(3 * i)] = p[static_cast<size_t>(3 * i + 1)] = p[static_cast<size_t>(3 * i + 2)] =
        static_cast<uint8_t>(i / 4);
  return p;
}

TEST(MkdataEncoder, SplitsRunsToReachTheSizeExactly) {
  std::vector<uint8_t> px(320 * 8, 5);
  for (int x = 0; x < 320; ++x)
    px[static_cast<size_t>(320 * 3 + x)] = static_cast<uint8_t>(x);  // literals and high values
  const size_t natural = mkdata::NaturalPcxSize(px, 320, 8);
  for (size_t extra : {size_t{0}, size_t{1}, size_t{57}, size_t{400}}) {
    const std::vector<uint8_t> f = mkdata::EncodePcx(px, 320, 8, Greys(), natural + extra);
    ASSERT_EQ(f.size(), natural + extra);
    const mkdata::DemoDecoded d = mkdata::DecodePcxLikeDemo(f.data(), f.size());
    EXPECT_TRUE(d.pixels == px) << "extra " << extra;
    ExpectWellFormedLines(f, 8, "fixture");
  }
}

TEST(MkdataEncoder, RefusesTargetsItCannotMeet) {
  std::vector<uint8_t> px(320 * 2);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 7);  // no runs at all
  const size_t natural = mkdata::NaturalPcxSize(px, 320, 2);
  EXPECT_THROW(mkdata::EncodePcx(px, 320, 2, Greys(), natural - 1), std::runtime_error);
  EXPECT_THROW(mkdata::EncodePcx(px, 320, 2, Greys(), natural + 1), std::runtime_error);
}

TEST(MkdataEncoder, HighPixelValuesNeverAppearBare) {
  std::vector<uint8_t> px(320, 0xC0);
  px[1] = 0xFF;
  px[2] = 0xC1;
  const std::vector<uint8_t> f = mkdata::EncodePcx(px, 320, 1, Greys(), mkdata::NaturalPcxSize(px, 320, 1));
  EXPECT_EQ(f[128], 0xC1);
  EXPECT_EQ(f[129], 0xC0);
  EXPECT_EQ(f[130], 0xC1);
  EXPECT_EQ(f[131], 0xFF);
  EXPECT_TRUE(mkdata::DecodePcxLikeDemo(f.data(), f.size()).pixels == px);
}

TEST(MkdataEncoder, DemoDecoderCarriesARunAcrossTheChunkEdge) {
  std::vector<uint8_t> f(128, 0);
  f[0] = 0x0A;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  f[65] = 1;
  f.insert(f.end(), 3999, 3);
  f.push_back(0xC5);  // last byte of the first 4000-byte chunk
  f.push_back(7);     // first byte of the second
  f.push_back(0xC0);  // a literal pixel for this loader
  f.push_back(12);
  f.insert(f.end(), 768, 0);
  const mkdata::DemoDecoded d = mkdata::DecodePcxLikeDemo(f.data(), f.size());
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.pixels.size(), 3999u + 5u + 1u);
  EXPECT_EQ(d.pixels[3998], 3);
  for (size_t k = 3999; k < 4004; ++k) EXPECT_EQ(d.pixels[k], 7);
  EXPECT_EQ(d.pixels[4004], 0xC0);
}

}  // namespace
