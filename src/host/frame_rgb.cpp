#include "host/frame_rgb.h"

#include <cstring>

namespace host {

void FrameToRgb(const IndexedFrame& frame, uint8_t rgb[320 * 200 * 3]) {
  constexpr int kPixels = 320 * 200;
  if (frame.text) {
    std::memset(rgb, 0, kPixels * 3);
    return;
  }
  // Each colour as four bytes (R, G, B, spare), stored four at a time: the
  // spare byte is overwritten by the next pixel's red.
  uint8_t level[256][4] = {};
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) level[i][c] = DacLevel(frame.dac[3 * i + c]);
  }
  uint8_t* dst = rgb;
  for (int p = 0; p < kPixels - 1; ++p, dst += 3) std::memcpy(dst, level[frame.pixels[p]], 4);
  std::memcpy(dst, level[frame.pixels[kPixels - 1]], 3);
}

}  // namespace host
