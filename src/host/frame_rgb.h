// A scanned-out frame as the monitor shows it, shared by every machine.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace host {

// 320x200 RGB, component c shown as c * 255 / 63 rounded; text mode is black.
void FrameToRgb(const IndexedFrame& frame, uint8_t rgb[320 * 200 * 3]);

}  // namespace host
