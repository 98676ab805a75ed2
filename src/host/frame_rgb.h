// A scanned-out frame as the monitor shows it, shared by every machine.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace host {

// A 6-bit DAC component as the monitor shows it: c * 255 / 63 rounded.
constexpr uint8_t DacLevel(uint8_t c) {
  return static_cast<uint8_t>(((c & 0x3Fu) * 255u + 31u) / 63u);
}

// 320x200 RGB, component c shown as c * 255 / 63 rounded; text mode is black.
void FrameToRgb(const IndexedFrame& frame, uint8_t rgb[320 * 200 * 3]);

}  // namespace host
