// Large letters latch-copied from the glyph sheet on page 1, one letter per
// retrace.
#pragma once

#include <cstdint>
#include <string_view>

struct GlyphCell {
  uint16_t sourceX, sourceY, width, height;
};
extern const GlyphCell GlyphCells[29];  // "A" (41h) .. "]" (5Dh)
// The cell a character is copied from.
const GlyphCell& GlyphCellFor(uint8_t c);

void CopyPlanarBlock(uint16_t sourcePage, uint16_t sourceX, uint16_t sourceY, uint16_t width, uint16_t height,
                     uint16_t destPage, uint16_t destX, uint16_t destY, uint16_t wait);
void DrawGlyphText(int16_t x, int16_t y, std::string_view text);
