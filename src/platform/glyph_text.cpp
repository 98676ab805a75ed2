#include "platform/glyph_text.h"

#include "platform/palette.h"
#include "platform/vga.h"

const GlyphCell GlyphCells[29] = {};

void CopyPlanarBlock(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {}
void DrawGlyphText(int16_t, int16_t, std::string_view) {}

void WaitRetraces(int16_t n) {
  for (int i = 0; i <= n; ++i) WaitRetrace();
}

void FadeBackgroundUp() {
  for (uint8_t level = 0; level <= 56; level = static_cast<uint8_t>(level + 4)) {
    WaitRetrace();
    SetPaletteEntry(0, level, level, level);
  }
}

void FadeBackgroundDown() {
  for (uint8_t level = 56; level >= 1; --level) {
    WaitRetrace();
    SetPaletteEntry(0, level, level, level);
  }
}
