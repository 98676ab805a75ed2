#include "platform/glyph_text.h"

#include <algorithm>

#include "platform/vga.h"

// Cells of 24 x 24 on the glyph sheet: A-I on row 0, J-R on row 24, S-] on
// row 48.
const GlyphCell GlyphCells[29] = {
    {0, 0, 24, 24},    {24, 0, 24, 24},   {48, 0, 24, 24},   {72, 0, 24, 24},   {96, 0, 24, 24},
    {120, 0, 24, 24},  {144, 0, 24, 24},  {168, 0, 24, 24},  {192, 0, 24, 24},  {0, 24, 24, 24},
    {24, 24, 24, 24},  {48, 24, 24, 24},  {72, 24, 24, 24},  {96, 24, 24, 24},  {120, 24, 24, 24},
    {144, 24, 24, 24}, {168, 24, 24, 24}, {192, 24, 24, 24}, {0, 48, 24, 24},   {24, 48, 24, 24},
    {48, 48, 24, 24},  {72, 48, 24, 24},  {96, 48, 24, 24},  {120, 48, 24, 24}, {144, 48, 24, 24},
    {168, 48, 24, 24}, {192, 48, 24, 24}, {216, 48, 24, 24}, {240, 48, 24, 24},
};

namespace {
// Everything outside "A".."]" (space, digits, lower case) takes the cell to
// the right of "]".
constexpr GlyphCell kBlankCell = {264, 48, 24, 24};
}  // namespace

const GlyphCell& GlyphCellFor(uint8_t c) {
  if (c >= 0x41 && c <= 0x5D) return GlyphCells[c - 0x41];
  return kBlankCell;
}

void CopyPlanarBlock(uint16_t sourcePage, uint16_t sourceX, uint16_t sourceY, uint16_t width, uint16_t height,
                     uint16_t destPage, uint16_t destX, uint16_t destY, uint16_t wait) {
  const uint16_t sourceSegment = PageSegment(sourcePage);
  const uint16_t destSegment = PageSegment(destPage);
  const uint16_t bytesPerRow = static_cast<uint16_t>(width >> 2);
  uint16_t sourceOffset = static_cast<uint16_t>(80u * sourceY + (sourceX >> 2));
  uint16_t destOffset = static_cast<uint16_t>(80u * destY + (destX >> 2));
  const uint16_t endRow = static_cast<uint16_t>(destY + height);
  if ((wait & 0xFF) != 0) WaitRetrace();
  uint16_t row = destY;
  // Each load fills the four latches and each store writes them back, so one
  // byte moves four pixels; under ordinary writes plane 0's byte would land
  // in all four planes instead.
  do {
    for (uint16_t i = 0; i < bytesPerRow; ++i) {
      const uint8_t v = LoadByte(sourceSegment, static_cast<uint16_t>(sourceOffset + i));
      StoreByte(destSegment, static_cast<uint16_t>(destOffset + i), v);
    }
    sourceOffset = static_cast<uint16_t>(sourceOffset + 80u);
    destOffset = static_cast<uint16_t>(destOffset + 80u);
    row = static_cast<uint16_t>(row + 1u);
    // Signed comparison, tested after the copy: one row even for height 0.
  } while (static_cast<int16_t>(row) < static_cast<int16_t>(endRow));
}

void DrawGlyphText(int16_t x, int16_t y, std::string_view text) {
  // A length-prefixed string holds at most 255 characters.
  const size_t length = std::min<size_t>(text.size(), 255);
  for (size_t k = 0; k < length; ++k) {
    const GlyphCell& cell = GlyphCellFor(static_cast<uint8_t>(text[k]));
    const uint16_t letterX = static_cast<uint16_t>(static_cast<uint16_t>(x) + 24u * k);
    CopyPlanarBlock(1, cell.sourceX, cell.sourceY, cell.width, cell.height, 0, letterX,
                    static_cast<uint16_t>(y), 1);
  }
}
