#include "palettes.h"

namespace mkdata {

Palette DotFieldPalette() {
  Palette p{};
  // Entry 0 stays black; its red byte is also the last byte of the carpet bitmap.
  const PaletteKey tunnel[] = {
      {20, {3, 4, 14}}, {70, {8, 16, 36}}, {120, {22, 40, 60}}, {150, {44, 56, 63}}, {170, {63, 63, 63}}};
  FillKeyed(p, tunnel, 5);
  // Depths 302..510 only occur before a dot first reaches the respawn depth
  // 300; their colours wrap to 1..19 and 171..255 and stay dimmer than 20.
  const PaletteKey beyond[] = {{1, {3, 4, 14}}, {19, {5, 7, 22}}};
  FillKeyed(p, beyond, 2);
  const PaletteKey farthest[] = {{171, {2, 2, 8}}, {255, {3, 4, 14}}};
  FillKeyed(p, farthest, 2);
  return p;
}

Palette FirePalette() {
  Palette p{};
  // Most of the visible field holds heat 40..140 (the blur spreads the
  // sparks thin), so the ramp climbs early: red by 50, yellow by 130.
  const PaletteKey keys[] = {
      {0, {0, 0, 0}},     {6, {0, 0, 0}},      {24, {22, 0, 0}},    {48, {44, 4, 0}},    {72, {60, 18, 0}},
      {100, {63, 40, 0}}, {130, {63, 58, 10}}, {165, {63, 63, 40}}, {200, {63, 63, 63}}, {255, {63, 63, 63}}};
  FillKeyed(p, keys, 10);
  return p;
}

}  // namespace mkdata
