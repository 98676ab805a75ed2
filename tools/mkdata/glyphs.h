// The glyph sheet of the title words: 24 x 24 letters in gold, drawn in
// colours that the intro picture's palette reserves for them.
#pragma once

#include "picture.h"

namespace mkdata {

inline constexpr int kGlyphGoldFirst = 3;  // 3..18, dark to bright
inline constexpr int kGlyphGoldLast = 18;
inline constexpr int kGlyphOutline = 19;
inline constexpr int kGlyphSheetRows = 72;

// Cell of a character on the sheet (A..Z, '[', '\', ']'; anything else the blank cell).
struct GlyphCell {
  int x, y;
};
GlyphCell GlyphCellOf(char c);

// Writes the gold ramp and the outline colour into a palette.
void SetGlyphColours(Palette& p);

// 320 x 72 pixels; palette: the one given (the intro's, so both pictures agree).
IndexedPicture GlyphSheet(const Palette& palette);

}  // namespace mkdata
