/*
 * Turns listed letter shapes into straight segments and measures how far a point lies from them.
 * The shapes are cut up once, on the first query, into a constant table indexed by character code,
 * and lookups and distance queries read that table from then on. Strokes have no width of their
 * own: a caller gives a letter its thickness by comparing the returned distance with a half width.
 */
#include "font.h"

#include <array>
#include <cmath>
#include <vector>

namespace mkdata {

namespace {

struct Pt {
  double x, y;
};
using Polyline = std::vector<Pt>;

// Each inner list is one pen stroke, so lifting the pen means starting a new list. A closed shape
// such as D or O has to repeat its first point, because nothing joins the ends.
std::vector<Polyline> Strokes(char c) {
  switch (c) {
    case 'A':
      return {{{0, 6}, {0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 6}}, {{0, 3.5}, {4, 3.5}}};
    case 'B':
      return {{{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}},
              {{3, 3}, {4, 4}, {4, 5}, {3, 6}, {0, 6}}};
    case 'C':
      return {{{4, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {4, 6}}};
    case 'D':
      return {{{0, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {0, 6}, {0, 0}}};
    case 'E':
      return {{{4, 0}, {0, 0}, {0, 6}, {4, 6}}, {{0, 3}, {3, 3}}};
    case 'F':
      return {{{4, 0}, {0, 0}, {0, 6}}, {{0, 3}, {3, 3}}};
    case 'G':
      return {{{4, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 3}, {2, 3}}};
    case 'H':
      return {{{0, 0}, {0, 6}}, {{4, 0}, {4, 6}}, {{0, 3}, {4, 3}}};
    case 'I':
      return {{{1, 0}, {3, 0}}, {{2, 0}, {2, 6}}, {{1, 6}, {3, 6}}};
    case 'J':
      return {{{1, 0}, {4, 0}, {4, 5}, {3, 6}, {1, 6}, {0, 5}}};
    case 'K':
      return {{{0, 0}, {0, 6}}, {{0, 3}, {1, 3}, {4, 0}}, {{1, 3}, {4, 6}}};
    case 'L':
      return {{{0, 0}, {0, 6}, {4, 6}}};
    case 'M':
      return {{{0, 6}, {0, 0}, {2, 2.5}, {4, 0}, {4, 6}}};
    case 'N':
      return {{{0, 6}, {0, 0}, {4, 6}, {4, 0}}};
    case 'O':
      return {{{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}};
    case 'P':
      return {{{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}}};
    case 'Q':
      return {{{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}, {{2.5, 4.5}, {4, 6}}};
    case 'R':
      return {{{0, 6}, {0, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {0, 3}}, {{2, 3}, {4, 6}}};
    case 'S':
      return {{{4, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {0, 6}}};
    case 'T':
      return {{{0, 0}, {4, 0}}, {{2, 0}, {2, 6}}};
    case 'U':
      return {{{0, 0}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 0}}};
    case 'V':
      return {{{0, 0}, {0, 3}, {2, 6}, {4, 3}, {4, 0}}};
    case 'W':
      return {{{0, 0}, {0, 6}, {2, 3.5}, {4, 6}, {4, 0}}};
    case 'X':
      return {{{0, 0}, {4, 6}}, {{4, 0}, {0, 6}}};
    case 'Y':
      return {{{0, 0}, {2, 3}, {4, 0}}, {{2, 3}, {2, 6}}};
    case 'Z':
      return {{{0, 0}, {4, 0}, {0, 6}, {4, 6}}};
    // The brackets hug the outer edge of their cells so that "][" closes up
    // into a Roman two.
    case '[':
      return {{{2.5, 0}, {0.5, 0}, {0.5, 6}, {2.5, 6}}};
    case '\\':
      return {{{0.5, 0}, {3.5, 6}}};
    case ']':
      return {{{1.5, 0}, {3.5, 0}, {3.5, 6}, {1.5, 6}}};
    default:
      return {};
  }
}

struct SegmentTable {
  std::array<std::vector<FontSegment>, 128> glyphs;
  SegmentTable() {
    for (int c = 0; c < 128; ++c) {
      // Neighbouring points make one segment: L, with the points (0,0), (0,6), (4,6), gives
      // (0,0)-(0,6) and (0,6)-(4,6).
      for (const Polyline& line : Strokes(static_cast<char>(c)))
        for (size_t i = 1; i < line.size(); ++i)
          glyphs[static_cast<size_t>(c)].push_back({line[i - 1].x, line[i - 1].y, line[i].x, line[i].y});
    }
  }
};

const SegmentTable& Table() {
  // Built on the first call and constant until the program ends, so the pointers GlyphSegments
  // hands out stay valid.
  static const SegmentTable table;
  return table;
}

}  // namespace

bool FontHasGlyph(char c) {
  // char may be signed; without the cast a byte above 127 could become a negative index.
  const auto u = static_cast<unsigned char>(c);
  return u < 128 && !Table().glyphs[u].empty();
}

const FontSegment* GlyphSegments(char c, int& count) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 128) {
    count = 0;
    return nullptr;
  }
  const auto& segs = Table().glyphs[u];
  // Zero for a character without strokes; callers must go by count, not by the pointer.
  count = static_cast<int>(segs.size());
  return segs.data();
}

double StrokeDistance(char c, double x, double y, const FontFrame& f) {
  int count = 0;
  const FontSegment* segs = GlyphSegments(c, count);
  // A squared distance until the return, so a character without strokes yields the root of 1e9,
  // about 31623.
  double best = 1e9;
  for (int i = 0; i < count; ++i) {
    // The end points are scaled before measuring, so unequal scales stretch the letter but not the
    // thickness of its strokes.
    const double ax = f.x0 + f.scaleX * segs[i].x0, ay = f.y0 + f.scaleY * segs[i].y0;
    const double bx = f.x0 + f.scaleX * segs[i].x1, by = f.y0 + f.scaleY * segs[i].y1;
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // Place of the nearest point along the segment, 0 at a and 1 at b. The point (5,1) against
    // (0,0)-(4,0) gives 20/16 = 1.25, clamped to 1, hence a distance of about 1.41 to the end
    // point. A segment of no length takes 0 instead of dividing by zero.
    double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
    const double d2 = ex * ex + ey * ey;
    if (d2 < best) best = d2;
  }
  return std::sqrt(best);
}

}  // namespace mkdata
