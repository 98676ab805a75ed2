// The 16-bit arithmetic of the dot effects and the point cloud: sums that wrap at 16 bits,
// signed divisions that truncate towards zero, and the linear screen offset
// 320 y + x taken modulo 65536.
#pragma once

#include <cstdint>

// v reduced modulo 65536 and read as a signed 16-bit value.
inline int16_t Wrap16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

// The signed 16-bit quotient of a / b (b never 0), truncated towards zero.
// Returns false for the one quotient a 16-bit divide cannot hold
// (-32768 / -1); the quotient is then the wrapped value -32768.
inline bool Divide16(int32_t a, int16_t b, int16_t& quotient) {
  const int32_t q = a / b;
  quotient = Wrap16(q);
  return q >= -32768 && q <= 32767;
}

// Window offset of screen (x, y) in LinearMode, wrapping into the 64 KB window
// whatever the position.
inline uint16_t LinearOffset(int16_t x, int16_t y) {
  return static_cast<uint16_t>(320u * static_cast<uint16_t>(y) + static_cast<uint16_t>(x));
}

// The screen test both effects use: column 0 and line 0 count as off-screen.
inline bool OffScreen(int16_t x, int16_t y) {
  return x <= 0 || x >= 320 || y >= 200 || y <= 0;
}

// A depth step of -3 that never leaves 0 behind as a divisor.
inline int16_t StepDepth(int16_t depth) {
  const int16_t d = Wrap16(depth - 3);
  return d == 0 ? int16_t{-1} : d;
}
