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
  // The visible field mostly holds heat 55..100 and a growing word stands
  // 30..38 above it: the fire stays dark red below about 85 so that the word
  // (orange to white from 100 up) reads against it. Heat under 40 is black
  // and the red falls to it quickly, so the tongues end in clean tips
  // instead of smoke; orange to yellow takes its time over 90..135.
  const PaletteKey keys[] = {
      {0, {0, 0, 0}},      {40, {0, 0, 0}},     {52, {9, 0, 0}},     {66, {24, 1, 0}},   {80, {38, 5, 0}},
      {92, {52, 14, 0}},   {103, {61, 25, 0}},  {113, {63, 35, 1}},  {123, {63, 45, 4}}, {134, {63, 54, 10}},
      {146, {63, 61, 28}}, {170, {63, 63, 52}}, {200, {63, 63, 63}}, {255, {63, 63, 63}}};
  FillKeyed(p, keys, 14);
  return p;
}

}  // namespace mkdata
