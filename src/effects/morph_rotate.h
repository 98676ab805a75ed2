// The cloud's rotation in the 16-bit arithmetic of the machine it was made
// for: every product keeps only its low 16 bits, sums wrap at 16 bits, and
// the scaling by 256 is an arithmetic shift (rounding towards minus infinity).
#pragma once

#include <cstdint>

struct RotatedPoint {
  int16_t X, Y, Z;
};

// Low 16 bits of the signed product a * b, read as a signed value.
inline uint16_t Product16(int16_t a, int16_t b) {
  // Unsigned 32-bit product: same low 16 bits as the signed one, never overflows.
  return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) *
                               static_cast<uint32_t>(static_cast<uint16_t>(b)));
}

// (a - b) or (a + b) wrapped at 16 bits, shifted right arithmetically by 8.
inline int16_t ScaleDown(uint16_t wrappedSum) {
  return static_cast<int16_t>(static_cast<int16_t>(wrappedSum) >> 8);
}

// Turns (x, y, z) about the x axis by a, the y axis by b, then the z axis by
// c; the sines and cosines are scaled by 256.
RotatedPoint RotatePoint(int16_t x, int16_t y, int16_t z, int16_t sa, int16_t sb, int16_t sc, int16_t ca,
                         int16_t cb, int16_t cc);
