/*
 * Flies a fixed set of dots towards the viewer over a rolling wave. Each Step moves, projects and
 * draws every dot, and one that leaves the screen goes back to the far end with the next bitmap
 * cell.
 */
#include "carpet.h"

#include <cmath>

namespace mkdata {

// Only a reference is kept, so the bitmap must outlive the flight.
CarpetFlight::CarpetFlight(const std::vector<uint8_t>& bitmap) : bitmap_(bitmap) {
  for (int i = 0; i <= 720; ++i)
    sine_[i] = static_cast<int16_t>(std::lround(std::sin(i * std::acos(-1.0) / 180.0) * 10.0));
  // Value 16 gives the starting dots a colour without any lift.
  for (int j = 0; j < kCarpetRows; ++j)
    for (int k = 0; k <= 40; ++k)
      dots_.push_back({static_cast<int16_t>(92 - 6 * j), static_cast<int16_t>(200 + 10 * k), -1, -1, 16, 0});
}

const std::vector<CarpetDot>& CarpetFlight::Step(uint8_t* screen) {
  ++frame_;
  phase_ += 5;
  if (phase_ > 720) phase_ -= 720;
  drawn_.clear();
  for (Dot& d : dots_) {
    if (screen != nullptr) screen[d.offset] = 0;
    d.depth = static_cast<int16_t>(d.depth - 3);
    if (d.depth == 0) d.depth = -1;
    int x = 330 * d.x / d.depth + 160;
    int y = 330 * 30 / d.depth + 100;
    int w = x + phase_ + d.depth;
    while (w > 720) w -= 720;
    while (w < 0) w += 720;
    y += sine_[w];
    if (d.value < 16) y -= d.value / 3;
    d.offset = static_cast<uint16_t>(320 * y + x);
    if (x <= 0 || x >= 320 || y >= 200 || y <= 0) {
      // The row advances before use: the first dot sent back takes row 1, so strip 31, column 199,
      // x 86. It is not drawn until the next frame.
      if (++row_ >= kCarpetRows) {
        row_ = 0;
        if (--column_ < 0) column_ = kCarpetColumns - 1;
      }
      d.strip = static_cast<int16_t>(kCarpetRows - 1 - row_);
      d.column = static_cast<int16_t>(column_);
      d.value = bitmap_[static_cast<size_t>(kCarpetStripStride * d.strip + d.column)];
      d.depth = 450;
      d.x = static_cast<int16_t>(92 - 6 * row_);
      d.offset = 0;
    } else {
      // An empty cell is coloured by depth: 447 gives 255 - 223 = 32.
      const int colour = d.value != 0 ? d.value : (255 - d.depth / 2) & 0xFF;
      if (screen != nullptr) screen[d.offset] = static_cast<uint8_t>(colour);
      drawn_.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), d.depth, d.strip, d.column,
                        static_cast<uint8_t>(colour)});
    }
  }
  return drawn_;
}

}  // namespace mkdata
