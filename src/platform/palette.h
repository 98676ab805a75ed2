// The DAC's 256 colours: set, read back, load a block, read a block from a file.
#pragma once

#include <cstdint>

using PaletteBlock = uint8_t[768];

struct PaletteEntry {
  uint8_t R, G, B;
  bool operator==(const PaletteEntry&) const = default;
};

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
PaletteEntry GetPaletteEntry(uint8_t index);
void SetPaletteBlock(const PaletteBlock& block, uint8_t first, uint8_t last);
void ReadPalette(PaletteBlock& block, const char* name, int32_t offset);
// The background (entry 0) ramped up to grey 56, a step of 4 a retrace, and
// down again to (1, 1, 1), a step of 1 a retrace.
void FadeBackgroundUp();
void FadeBackgroundDown();
