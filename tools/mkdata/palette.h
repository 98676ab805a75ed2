// Palettes as the DAC takes them: 256 entries of red, green, blue, 6 bits each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mkdata {

using Palette = std::array<uint8_t, 768>;

struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;
};

inline void SetEntry(Palette& p, int index, Rgb6 c) {
  p[static_cast<size_t>(3 * index)] = c.r;
  p[static_cast<size_t>(3 * index + 1)] = c.g;
  p[static_cast<size_t>(3 * index + 2)] = c.b;
}

inline Rgb6 GetEntry(const Palette& p, int index) {
  return {p[static_cast<size_t>(3 * index)], p[static_cast<size_t>(3 * index + 1)],
          p[static_cast<size_t>(3 * index + 2)]};
}

// Linear blend from a (t = 0) to b (t = den), rounded to nearest.
Rgb6 Blend(Rgb6 a, Rgb6 b, int t, int den);

// Fills entries first..last with a ramp through the given key colours, spaced evenly.
void FillRamp(Palette& p, int first, int last, const Rgb6* keys, int keyCount);

// Expands a 6-bit component to 8 bits so that shifting right by 2 gives it back.
inline uint8_t To8Bit(uint8_t v6) {
  return static_cast<uint8_t>((v6 << 2) | (v6 >> 4));
}

}  // namespace mkdata

namespace mkdata {

struct PaletteKey {
  int at;
  Rgb6 colour;
};
// Fills the entries from keys[0].at to keys[count - 1].at, blending linearly
// between neighbouring keys (positions rising).
void FillKeyed(Palette& p, const PaletteKey* keys, int count);

}  // namespace mkdata
