// The DAC's 256 colours: set, read back, load a block, read a block from a file.
#pragma once

#include <cstdint>

using PaletteBlock = uint8_t[768];

extern uint8_t PalR, PalG, PalB;

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void GetPaletteEntry(uint8_t index);
void SetPaletteBlock(const PaletteBlock& block, uint8_t first, uint8_t last);
void ReadPalette(PaletteBlock& block, const char* name, int32_t offset);
