// Turning a rendered true-colour picture into 256 palette colours.
#pragma once

#include <cstdint>
#include <vector>

#include "palette.h"

namespace mkdata {

// Colours in 6-bit DAC units, with 4 bits of fraction (0..1008).
struct Rgb16 {
  int r = 0, g = 0, b = 0;
};

// Median cut over the given colours into entries first..255 of the palette;
// the entries below first are kept as given.
void MedianCutPalette(const std::vector<Rgb16>& colours, Palette& palette, int first);

// Maps every colour to its nearest entry (entries in `excluded` never
// chosen), carrying the given share (in 1/16) of each pixel's error on to its
// unvisited neighbours, Floyd and Steinberg's way, along alternate directions
// row by row; where ditherMask is 0 the error is neither taken nor passed on.
std::vector<uint8_t> DiffuseToPalette(const std::vector<Rgb16>& colours, int width, const Palette& palette,
                                      const std::vector<uint8_t>& ditherMask, int share,
                                      const std::vector<int>& excluded);

// Renumbers entries first..255 by how often they are used, most used first,
// so that the common colours stay below 0xC0 (one byte as a literal).
void SortEntriesByUse(std::vector<uint8_t>& pixels, Palette& palette, int first);

}  // namespace mkdata
