#include "glyphs.h"

#include <algorithm>
#include <cstddef>

#include "font.h"

namespace mkdata {

namespace {

constexpr char kSheetOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]";

// Polished gold: a bright edge at the top, falling quickly into deep gold,
// a dark band just under the middle where the metal mirrors the ground, then
// warm light again towards the foot. The deep gold carries most of a letter,
// so that it still reads against the brightest grey of the fade.
int GoldAt(int row) {
  static const int kRamp[24] = {15, 15, 13, 11, 9, 8, 7, 6, 6, 5, 4, 3, 2, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 9};
  return kGlyphGoldFirst + kRamp[row];
}

// Within the rim (one pixel all round) or the shadow (two more down and to the right).
template <typename Inside>
bool Near(const Inside& inside, int x, int y) {
  return inside(x - 1, y) || inside(x - 1, y - 1) || inside(x, y - 1) || inside(x, y - 2) ||
         inside(x - 1, y - 2);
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
  const PaletteKey gold[] = {{kGlyphGoldFirst, {22, 8, 2}},
                             {kGlyphGoldFirst + 5, {44, 22, 4}},
                             {kGlyphGoldFirst + 10, {60, 44, 12}},
                             {kGlyphGoldLast, {63, 63, 44}}};
  FillKeyed(p, gold, 4);
  SetEntry(p, kGlyphOutline, {10, 4, 1});
}

IndexedPicture GlyphSheet(const Palette& palette) {
  IndexedPicture pic;
  pic.height = kGlyphSheetRows;
  pic.pixels.assign(static_cast<size_t>(320 * kGlyphSheetRows), 0);
  pic.palette = palette;
  constexpr double kHalf = 2.2;
  for (const char* p = kSheetOrder; *p != 0; ++p) {
    const GlyphCell cell = GlyphCellOf(*p);
    const FontFrame frame{cell.x + 4.0, cell.y + 3.2, 3.6, 2.6};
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
          colour = std::max(kGlyphGoldFirst, colour - 5);
        for (; x < end; ++x) PixelAt(pic, cell.x + x, cell.y + y) = static_cast<uint8_t>(colour);
      }
    }
  }
  return pic;
}

}  // namespace mkdata
