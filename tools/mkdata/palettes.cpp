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
  const PaletteKey keys[] = {{0, {0, 0, 0}},      {24, {6, 0, 0}},    {64, {30, 2, 0}},
                             {104, {52, 12, 0}},  {144, {63, 34, 0}}, {184, {63, 56, 8}},
                             {224, {63, 63, 40}}, {255, {63, 63, 63}}};
  FillKeyed(p, keys, 8);
  return p;
}

}  // namespace mkdata
