#include "palettes.h"

namespace mkdata {

Palette DotFieldPalette() {
  Palette p{};
  // Entry 0 stays black; its red byte is also the last byte of the carpet bitmap.
  // Depth 300 (colour 20) is where dots come back; the star's points leave
  // the screen near depth 80 (colour 130), its inner corners near 35 (150).
  // Far dots are a deep violet, turning through blue and cyan to white as
  // they come near, so the depth reads as colour as well as brightness.
  const PaletteKey tunnel[] = {{20, {16, 6, 36}},  {45, {26, 10, 54}},  {70, {26, 30, 63}},
                               {95, {26, 50, 63}}, {115, {36, 60, 63}}, {135, {54, 63, 63}},
                               {170, {63, 63, 63}}};
  FillKeyed(p, tunnel, 7);
  // Colours 1..19 and 171..255 would need depths beyond 300 or at or below
  // zero, which no dot reaches; they stay dim in case one ever does.
  const PaletteKey beyond[] = {{1, {3, 4, 14}}, {19, {5, 7, 22}}};
  FillKeyed(p, beyond, 2);
  const PaletteKey farthest[] = {{171, {2, 2, 8}}, {255, {3, 4, 14}}};
  FillKeyed(p, farthest, 2);
  return p;
}

Palette FirePalette() {
  Palette p{};
  // The text band mostly holds heat 60..105 and a growing word stands up to
  // 38 above it, while the field's foot, under the band, runs 100..140. So
  // the fire stays black and dark red up to 98, where the band lies, and
  // then climbs steeply, red to orange to yellow to white over 98..136: a
  // word at its brightest stands 3:1 or more above the fire around it
  // (word_contrast_test), and the foot burns yellow-white. Heat under 45 is
  // black, so the tongues end in clean tips instead of smoke.
  const PaletteKey keys[] = {{0, {0, 0, 0}},      {45, {0, 0, 0}},     {71, {10, 0, 0}},
                             {98, {30, 3, 0}},    {105, {48, 10, 0}},  {112, {62, 26, 0}},
                             {117, {63, 42, 4}},  {122, {63, 58, 22}}, {129, {63, 63, 44}},
                             {136, {63, 63, 63}}, {255, {63, 63, 63}}};
  FillKeyed(p, keys, 11);
  return p;
}

}  // namespace mkdata
