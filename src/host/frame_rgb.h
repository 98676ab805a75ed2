// A scanned-out frame as the monitor shows it, shared by every machine.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace host {

// A 6-bit DAC component as the monitor shows it: c * 255 / 63 rounded.
constexpr uint8_t DacLevel(uint8_t c) {
  return static_cast<uint8_t>(((c & 0x3Fu) * 255u + 31u) / 63u);
}

// A DAC entry (red, green, blue) as one 32-bit pixel: green at bit 8, red at
// bit redShift (16 for the window's XRGB, 0 for the page's RGBA bytes) and
// blue at the other end.
constexpr uint32_t DacPixel(const uint8_t* dac, int redShift) {
  return uint32_t{DacLevel(dac[0])} << redShift | uint32_t{DacLevel(dac[1])} << 8 |
         uint32_t{DacLevel(dac[2])} << (16 - redShift);
}

// 320x200 RGB, component c shown as c * 255 / 63 rounded; text mode is black.
void FrameToRgb(const IndexedFrame& frame, uint8_t rgb[320 * 200 * 3]);

}  // namespace host
