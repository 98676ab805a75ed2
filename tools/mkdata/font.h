// The crew's house lettering: angular stroke letters on a 4 x 6 grid
// (x 0..4 left to right, y 0..6 top to bottom). Every picture that shows
// letters (glyph sheet, intro logo, carpet bitmap, the 3D letter) draws from
// these strokes, so the show keeps one typeface.
#pragma once

namespace mkdata {

inline constexpr double kFontWidth = 4.0;
inline constexpr double kFontHeight = 6.0;

// True if the font has strokes for c (A..Z, '[', '\', ']'); a space has none.
bool FontHasGlyph(char c);

// Where a letter is put: grid point (u, v) lands at (x0 + scaleX u, y0 + scaleY v).
struct FontFrame {
  double x0 = 0, y0 = 0, scaleX = 1, scaleY = 1;
};

// Distance, measured in the frame's space, from (x, y) to the nearest stroke
// of c placed by the frame; a large value for characters without strokes.
double StrokeDistance(char c, double x, double y, const FontFrame& frame = {});

struct FontSegment {
  double x0, y0, x1, y1;
};
// The strokes of c as straight segments; count is set to their number.
const FontSegment* GlyphSegments(char c, int& count);

}  // namespace mkdata
