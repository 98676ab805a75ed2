#include "glyphs.h"

#include <algorithm>
#include <cstddef>

#include "font.h"

namespace mkdata {

namespace {

constexpr char kSheetOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]";

// Cast metal lit from below the lit top edge: bronze under the bevel's
// highlight, warming through gold to a pale gold at the foot, one colour a
// pair of rows. Even the bronze stands well above the middle greys of the
// fade and the near-black rim 3:1 below the bright ones, so the letters read
// at every step of it.
int GoldAt(int row) {
  static const int kRamp[24] = {8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13,
                                14, 14, 15, 15, 16, 16, 17, 17, 18, 18, 18, 18};
  return kGlyphGoldFirst + kRamp[row] - 3;
}

// Within the rim and shadow cast one and two pixels down and to the right (a
// rim all round would cost more bytes than the sheet has).
template <typename Inside>
bool Near(const Inside& inside, int x, int y) {
  return inside(x - 1, y) || inside(x - 1, y - 1) || inside(x, y - 1) || inside(x, y - 2) ||
         inside(x - 1, y - 2) || inside(x - 2, y - 2) || inside(x - 2, y - 3) || inside(x - 3, y - 3) ||
         inside(x - 3, y - 2);
}

}  // namespace

GlyphCell GlyphCellOf(char c) {
  if (c >= 'A' && c <= ']') {
    const int i = c - 'A';
    if (i < 9) return {24 * i, 0};
    if (i < 18) return {24 * (i - 9), 24};
    return {24 * (i - 18), 48};
  }
  return {264, 48};
}

void SetGlyphColours(Palette& p) {
  // 3..7 the shade under a stroke, 8..18 the face from bronze to pale gold.
  const PaletteKey gold[] = {{kGlyphGoldFirst, {16, 6, 1}},        {kGlyphGoldFirst + 4, {28, 12, 2}},
                             {kGlyphGoldFirst + 5, {50, 26, 6}},   {kGlyphGoldFirst + 9, {62, 40, 8}},
                             {kGlyphGoldFirst + 12, {63, 50, 16}}, {kGlyphGoldLast, {63, 63, 46}}};
  FillKeyed(p, gold, 6);
  SetEntry(p, kGlyphOutline, {3, 1, 0});
}

IndexedPicture GlyphSheet(const Palette& palette) {
  IndexedPicture pic;
  pic.height = kGlyphSheetRows;
  pic.pixels.assign(static_cast<size_t>(320 * kGlyphSheetRows), 0);
  pic.palette = palette;
  // Bold strokes as large as the cell allows with the rim and the shadow.
  constexpr double kHalf = 2.5;
  for (const char* p = kSheetOrder; *p != 0; ++p) {
    const GlyphCell cell = GlyphCellOf(*p);
    const FontFrame frame{cell.x + 3.4, cell.y + 3.2, 4.0, 2.8};
    auto inside = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= 24 || y >= 24) return false;
      return StrokeDistance(*p, cell.x + x + 0.5, cell.y + y + 0.5, frame) < kHalf;
    };
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        uint8_t c = 0;
        if (inside(x, y)) {
          c = static_cast<uint8_t>(GoldAt(y));
        } else if (Near(inside, x, y)) {
          // A dark rim all round and a shadow cast down and to the right keep
          // the gold apart from the background when it is at its brightest grey.
          c = kGlyphOutline;
        }
        PixelAt(pic, cell.x + x, cell.y + y) = c;
      }
      // The bevel, one colour per run of gold so that it costs no bytes (the
      // sheet has hardly any to spare): a run that mostly faces up catches the
      // light, one that mostly faces down falls into shade.
      for (int x = 0; x < 24;) {
        if (!inside(x, y)) {
          ++x;
          continue;
        }
        int end = x, up = 0, down = 0;
        for (; end < 24 && inside(end, y); ++end) {
          up += y == 0 || !inside(end, y - 1);
          down += y == 23 || !inside(end, y + 1);
        }
        const int length = end - x;
        int colour = GoldAt(y);
        if (2 * up > length)
          colour = kGlyphGoldLast;
        else if (2 * down > length)
          colour = kGlyphOutline;  // the underside falls into the rim's shade
        for (; x < end; ++x) PixelAt(pic, cell.x + x, cell.y + y) = static_cast<uint8_t>(colour);
      }
    }
  }
  return pic;
}

}  // namespace mkdata
