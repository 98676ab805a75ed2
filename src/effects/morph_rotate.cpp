/*
 * Turns a point about x, y and z in sequence, each turn working on the rounded results of the one
 * before, so the order matters.
 */
#include "effects/morph_rotate.h"

namespace {

uint16_t Add16(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>(a + b);
}
uint16_t Sub16(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>(a - b);
}

}  // namespace

RotatedPoint RotatePoint(int16_t x, int16_t y, int16_t z, int16_t sa, int16_t sb, int16_t sc, int16_t ca,
                         int16_t cb, int16_t cc) {
  // A cosine of 256 returns -128 to 127 unchanged, but 128 * 256 wraps and comes back as -128.
  const int16_t y1 = ScaleDown(Sub16(Product16(ca, y), Product16(sa, z)));
  const int16_t z1 = ScaleDown(Add16(Product16(sa, y), Product16(ca, z)));
  const int16_t x2 = ScaleDown(Add16(Product16(cb, x), Product16(sb, z1)));
  const int16_t z2 = ScaleDown(Sub16(Product16(cb, z1), Product16(sb, x)));
  const int16_t x3 = ScaleDown(Sub16(Product16(cc, x2), Product16(sc, y1)));
  const int16_t y3 = ScaleDown(Add16(Product16(sc, x2), Product16(cc, y1)));
  return {x3, y3, z2};
}
