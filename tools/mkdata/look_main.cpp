// preview-mkdata-look OUTDIR: renders the data set as PNG pictures for the
// eye: pictures as the demo decodes them, the title words over the fade, the
// carpet and the dot tunnel in motion, the shapes, the bitmap, the palettes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "carpet.h"
#include "dataset.h"
#include "glyphs.h"
#include "palette.h"
#include "pcx.h"
#include "png_file.h"
#include "points.h"
#include "resources/layout.h"

namespace {

using mkdata::Palette;

// Builds the whole data set in memory and turns its graphics file into PNG sheets, so the data can
// be judged by eye without running the demo. The main function hands the same read-only bytes to
// five renderers, which find their parts through the layout offsets and don't depend on each
// other's order. Each one decodes pictures, palettes or words, plots 6-bit colours into a Canvas
// that starts black, and writes it out as 8-bit RGB. The moving effects are simulated frame by
// frame on a 64 KB indexed screen, and only chosen frames are saved.
struct Canvas {
  int w, h;
  std::vector<uint8_t> rgb;
  Canvas(int width, int height) : w(width), h(height), rgb(static_cast<size_t>(width * height * 3), 0) {}
  void Set(int x, int y, mkdata::Rgb6 c) {
    // Points outside are dropped, so callers may plot projected dots without clipping them first.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &rgb[static_cast<size_t>((y * w + x) * 3)];
    p[0] = mkdata::To8Bit(c.r);
    p[1] = mkdata::To8Bit(c.g);
    p[2] = mkdata::To8Bit(c.b);
  }
};

void WritePng(const std::string& path, const Canvas& c) {
  mkdata::WritePng(path, c.w, c.h, 3, c.rgb.data());
}

// A 320 x 200 screen of palette indices, shown at 2 x 2.4 like a 4:3 monitor.
Canvas Screen(const std::vector<uint8_t>& px, int rows, const Palette& pal) {
  // Twelve output rows stand for five source rows: 200 rows become 480, and the 72 of the glyph
  // sheet become 172.
  Canvas c(640, rows * 12 / 5);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const size_t k = static_cast<size_t>((y * 5 / 12) * 320 + x / 2);
      // Pixels past the end of a short picture show palette entry 0.
      c.Set(x, y, mkdata::GetEntry(pal, k < px.size() ? px[k] : 0));
    }
  return c;
}

// Little-endian and signed: the bytes FE FF give -2.
int16_t Word(const std::vector<uint8_t>& f, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(f[at] | (f[at + 1] << 8)));
}

Palette PaletteAt(const std::vector<uint8_t>& gfx, int32_t at) {
  Palette p{};
  for (size_t i = 0; i < 768; ++i) p[i] = gfx[static_cast<size_t>(at) + i];
  return p;
}

// The end offset is exclusive.
mkdata::DemoDecoded Picture(const std::vector<uint8_t>& gfx, int32_t start, int32_t end) {
  return mkdata::DecodePcxLikeDemo(gfx.data() + start, static_cast<size_t>(end - start));
}

void TitleWords(const std::vector<uint8_t>& gfx, const std::string& dir) {
  const auto sheet = Picture(gfx, layout::kGlyphSheet, layout::kGlyphSheetEnd);
  const auto intro = Picture(gfx, layout::kIntroPicture, layout::kIntroPictureEnd);
  const char* words[] = {"ZELTRAX ][", "VORKANT", "TRELLIC ]\\", "SEE NOW", "PRESENTS"};
  const int levels[] = {0, 28, 56, 30, 1};
  Canvas out(640, 5 * 5 * 60);
  for (int w = 0; w < 5; ++w) {
    for (int l = 0; l < 5; ++l) {
      Palette pal = intro.palette;
      // Replaces the picture's own entry 2 with a light grey, while entry 0 below takes the grey
      // level of the fade step.
      mkdata::SetEntry(pal, 2, {56, 56, 56});
      const auto lv = static_cast<uint8_t>(levels[l]);
      mkdata::SetEntry(pal, 0, {lv, lv, lv});
      const std::string text = words[w];
      // Centres the word at 24 pixels a letter, then rounds down to a multiple of 4: seven letters
      // take 168, (319 - 168) >> 1 is 75, and the word starts at 72.
      const int x0 = ((319 - 24 * static_cast<int>(text.size())) >> 1) & ~3;
      const int band = (w * 5 + l) * 60;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 640; ++x) out.Set(x, band + y, mkdata::GetEntry(pal, 0));
      for (size_t k = 0; k < text.size(); ++k) {
        const mkdata::GlyphCell cell = mkdata::GlyphCellOf(text[k]);
        for (int y = 0; y < 24; ++y)
          for (int x = 0; x < 24; ++x) {
            const uint8_t v = sheet.pixels[static_cast<size_t>((cell.y + y) * 320 + cell.x + x)];
            const int sx = x0 + 24 * static_cast<int>(k) + x;
            // Each glyph pixel becomes a 2 x 2 block: bit 0 of d picks the column, bit 1 the row.
            for (int d = 0; d < 4; ++d)
              out.Set(2 * sx + (d & 1), band + 3 + 2 * y + (d >> 1), mkdata::GetEntry(pal, v));
          }
      }
    }
  }
  WritePng(dir + "/title-words.png", out);
  Canvas sheetCanvas = Screen(sheet.pixels, 72, sheet.palette);
  WritePng(dir + "/glyph-sheet.png", sheetCanvas);
}

// The dot-picture wave, frame for frame, to see the bitmap roll through the carpet.
void Wave(const std::vector<uint8_t>& gfx, const std::string& dir) {
  const auto pic = Picture(gfx, layout::kWavePicture, layout::kWavePictureEnd);
  const Palette target = PaletteAt(gfx, layout::kWavePalette);
  // Shown in the wave palette from the data, not in the palette decoded with the picture.
  WritePng(dir + "/wave-background.png", Screen(pic.pixels, 200, target));
  std::vector<uint8_t> screen(65536, 0);
  std::copy(pic.pixels.begin(), pic.pixels.begin() + 64000, screen.begin());
  const uint8_t* bitmap = gfx.data() + layout::kWaveBitmap;
  const std::vector<uint8_t> cells(bitmap, bitmap + layout::kWaveStrips * layout::kWaveStripLength);
  mkdata::CarpetFlight flight(cells);
  const int shots[] = {150, 420, 700, 1000};
  int shot = 0;
  for (int frame = 1; frame <= 1000; ++frame) {
    // Every frame must be stepped on the same screen, even those not saved, since each one builds
    // on what the last left there.
    flight.Step(screen.data());
    // The shots must ascend and end on the loop's last frame; otherwise the index would run past
    // the array after the last one is saved.
    if (frame == shots[shot]) {
      WritePng(dir + "/wave-frame" + std::to_string(shot) + ".png",
               Screen(std::vector<uint8_t>(screen.begin(), screen.begin() + 64000), 200, target));
      ++shot;
    }
  }
  // The bitmap itself, strip 0 at the top, column 0 at the left, 3 x 3 per byte.
  Canvas bm(201 * 3, 41 * 3);
  for (int s = 0; s < 41; ++s)
    for (int c = 0; c < 201; ++c) {
      const uint8_t v = bitmap[201 * s + c];
      // Zero bytes get a fixed dark blue instead of their palette colour, so that empty cells
      // stand out.
      const mkdata::Rgb6 col = v == 0 ? mkdata::Rgb6{8, 8, 12} : mkdata::GetEntry(target, v);
      for (int d = 0; d < 9; ++d) bm.Set(3 * c + d % 3, 3 * s + d / 3, col);
    }
  WritePng(dir + "/wave-bitmap.png", bm);
}

// The dot field after some frames, drawn the way the show draws it.
void DotField(const std::vector<uint8_t>& gfx, const std::string& dir) {
  const Palette pal = PaletteAt(gfx, layout::kDotFieldPalette);
  std::vector<int> depth, dx, dy;
  for (int i = 0; i < 2000; ++i) {
    // The file opens with 2000 records of three words: depth, then the x and y offsets.
    depth.push_back(Word(gfx, static_cast<size_t>(6 * i)));
    dx.push_back(Word(gfx, static_cast<size_t>(6 * i + 2)));
    dy.push_back(Word(gfx, static_cast<size_t>(6 * i + 4)));
  }
  // The table is biased by 300 entries, so index -300 reads its first word.
  auto sway = [&](int i) { return Word(gfx, static_cast<size_t>(layout::kSwayTable + 2 * (i + 300))); };
  std::vector<uint8_t> screen(65536, 0);
  std::vector<uint16_t> off(2000, 0);
  int swayX = 0, swayY = 0;
  bool upX = true, upY = true;
  const int shots[] = {30, 400, 900};
  int shot = 0;
  for (int frame = 1; frame <= 900; ++frame) {
    swayX += upX ? 3 : -3;
    swayY += upY ? 2 : -2;
    // Each sway runs up and down like a triangle wave: x turns at 1002 in frame 334, y at 1002 in
    // frame 501.
    if (swayX > 1000) upX = false;
    if (swayX < 3) upX = true;
    if (swayY > 1000) upY = false;
    if (swayY < 3) upY = true;
    for (size_t i = 0; i < 2000; ++i) {
      // Erases the dot at its place from the previous frame, before the new offset overwrites it.
      screen[off[i]] = 0;
      depth[i] -= 3;
      // Skips depth 0, which would divide by zero just below.
      if (depth[i] == 0) depth[i] = -1;
      const int sx = dx[i] / depth[i] + sway(depth[i] + swayX) + 160;
      const int sy = dy[i] / depth[i] + sway(depth[i] + swayY) + 100;
      // Wrapping to 16 bits keeps the offset inside the 65536-byte screen even for a dot out of
      // view, so the next erase is in bounds.
      off[i] = static_cast<uint16_t>(320 * sy + sx);
      // Nearer dots get higher indices: depth 300 gives 20, depth 20 gives 160.
      const int c = (170 - depth[i] / 2) & 0xFF;
      if (sx <= 0 || sx >= 320 || sy >= 200 || sy <= 0) {
        // A dot that leaves the view starts again far away, and is next drawn at depth 297.
        depth[i] = 300;
      } else {
        screen[off[i]] = static_cast<uint8_t>(c);
      }
    }
    if (frame == shots[shot]) {
      WritePng(dir + "/dotfield-frame" + std::to_string(shot) + ".png",
               Screen(std::vector<uint8_t>(screen.begin(), screen.begin() + 64000), 200, pal));
      ++shot;
    }
  }
}

// Each shape turned as the cloud turns it (angles 30, 75, 140), projected like the effect.
void Shapes(const std::vector<uint8_t>& gfx, const std::string& dir) {
  // Sine and cosine words alternate, one pair per degree from 0 to 360, scaled so that 256 stands
  // for one.
  std::vector<int> sinT(361), cosT(361);
  for (int i = 0; i <= 360; ++i) {
    sinT[static_cast<size_t>(i)] = Word(gfx, static_cast<size_t>(layout::kSinCosTable + 4 * i));
    cosT[static_cast<size_t>(i)] = Word(gfx, static_cast<size_t>(layout::kSinCosTable + 4 * i + 2));
  }
  const int angles[3] = {30, 75, 140};
  Canvas out(3 * 320, 5 * 200);
  for (int shape = 0; shape < 5; ++shape) {
    for (int a = 0; a < 3; ++a) {
      const int ang = angles[a];
      const int sa = sinT[static_cast<size_t>(ang)], ca = cosT[static_cast<size_t>(ang)];
      for (int m = 0; m < 512; ++m) {
        // Shapes 0 and 1 share 12-byte records, six bytes each; the later shapes are separate
        // blocks of 512 six-byte points, 3072 bytes apiece.
        size_t at;
        if (shape == 0)
          at = static_cast<size_t>(layout::kPointRecords + 12 * m);
        else if (shape == 1)
          at = static_cast<size_t>(layout::kPointRecords + 12 * m + 6);
        else
          at = static_cast<size_t>(layout::kShape2 + 3072 * (shape - 2) + 6 * m);
        // The last point of shape 4 is stored apart from its block.
        if (shape == 4 && m == 511) at = layout::kShape4LastTriple;
        const int x = Word(gfx, at), y = Word(gfx, at + 2), z = Word(gfx, at + 4);
        // Turns about x, then y, then z by the same angle, shifting the 8-bit fraction away after
        // each turn; another order would give another pose.
        const int y1 = (ca * y - sa * z) >> 8, z1 = (sa * y + ca * z) >> 8;
        const int x2 = (ca * x + sa * z1) >> 8, z2 = (ca * z1 - sa * x) >> 8;
        const int x3 = (ca * x2 - sa * y1) >> 8, y3 = (sa * x2 + ca * y1) >> 8;
        // Moves the shape 370 away from the eye: at z2 = 0, an x3 of 37 lands 32 pixels right of
        // the centre.
        const int d = z2 + 370;
        const int sx = 320 * x3 / d + 160, sy = 320 * y3 / d + 99;
        // Farther points are darker: z2 of -100 gives 63, 0 gives 43, and from 140 on it stays at
        // 15.
        const auto shade = static_cast<uint8_t>(std::clamp(63 - (z2 + 100) / 5, 15, 63));
        out.Set(a * 320 + sx, shape * 200 + sy, {shade, shade, 63});
      }
    }
  }
  WritePng(dir + "/shapes.png", out);
}

void Palettes(const std::vector<uint8_t>& gfx, const std::string& dir) {
  const int32_t at[3] = {layout::kDotFieldPalette, layout::kWavePalette, layout::kFirePalette};
  // Each of the 256 entries is 3 pixels wide, and each 36-row strip leaves 4 black rows before the
  // next.
  Canvas out(768, 3 * 40);
  for (int p = 0; p < 3; ++p) {
    const Palette pal = PaletteAt(gfx, at[p]);
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 768; ++x) out.Set(x, p * 40 + y, mkdata::GetEntry(pal, x / 3));
  }
  WritePng(dir + "/palettes.png", out);
  const auto intro = Picture(gfx, layout::kIntroPicture, layout::kIntroPictureEnd);
  WritePng(dir + "/intro.png", Screen(intro.pixels, 200, intro.palette));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: preview-mkdata-look OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const mkdata::DataSet set = mkdata::BuildDataSet();
  Palettes(set.gfx, dir);
  TitleWords(set.gfx, dir);
  Wave(set.gfx, dir);
  DotField(set.gfx, dir);
  Shapes(set.gfx, dir);
  return 0;
}
