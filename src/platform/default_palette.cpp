#include "platform/default_palette.h"

#include <array>

namespace {

// The BIOS table: the sixteen text colours, a grey ramp, then nine hue wheels
// (three saturations at three brightnesses) and eight blacks. Only entry 0
// (black) matters to the demo; the rest keeps the first frames plausible.
constexpr std::array<std::array<uint8_t, 3>, 256> MakeDefault() {
  std::array<std::array<uint8_t, 3>, 256> p{};
  constexpr uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                  {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                  {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = {ega[i][0], ega[i][1], ega[i][2]};
  constexpr uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {grey[i], grey[i], grey[i]};
  int e = 32;
  constexpr uint8_t hi[3] = {63, 28, 16};
  constexpr uint8_t lo[3][3] = {{0, 31, 45}, {0, 14, 20}, {0, 8, 11}};
  for (int b = 0; b < 3; ++b) {
    for (int s = 0; s < 3; ++s) {
      const uint8_t h = hi[b], l = lo[b][s];
      const uint8_t m1 = static_cast<uint8_t>(l + (h - l) / 4), m2 = static_cast<uint8_t>(l + (h - l) / 2),
                    m3 = static_cast<uint8_t>(l + 3 * (h - l) / 4);
      const uint8_t ramp[8] = {l, m1, m2, m3, h, h, h, h};
      // Blue to magenta to red to yellow to green to cyan and back to blue.
      for (int k = 0; k < 24; ++k) {
        const int seg = k / 4, pos = k % 4;
        uint8_t r = 0, g = 0, bl = 0;
        switch (seg) {
          case 0:
            r = ramp[pos];
            g = l;
            bl = h;
            break;
          case 1:
            r = h;
            g = l;
            bl = ramp[4 - pos];
            break;
          case 2:
            r = h;
            g = ramp[pos];
            bl = l;
            break;
          case 3:
            r = ramp[4 - pos];
            g = h;
            bl = l;
            break;
          case 4:
            r = l;
            g = h;
            bl = ramp[pos];
            break;
          default:
            r = l;
            g = ramp[4 - pos];
            bl = h;
            break;
        }
        p[e++] = {r, g, bl};
      }
    }
  }
  return p;
}

}  // namespace

constinit const std::array<std::array<uint8_t, 3>, 256> kDefaultPalette = MakeDefault();
