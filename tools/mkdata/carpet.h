// The carpet of the dot-picture wave as the show moves it, frame by frame:
// which bitmap cell each dot carries and where on the screen it is drawn.
// The bitmap is designed through this, and the look renderer draws with it.
#pragma once

#include <cstdint>
#include <vector>

namespace mkdata {

inline constexpr int kCarpetRows = 33;          // dots across, one bitmap strip each
inline constexpr int kCarpetColumns = 201;      // bitmap columns, consumed 199, 198, ..., 0, 200, ...
inline constexpr int kCarpetStripStride = 201;  // strip s, column c at 201 s + c

// A dot drawn in a frame. strip and column are -1 for a dot of the starting
// grid that has not been sent back yet (it carries no bitmap cell).
struct CarpetDot {
  int16_t x = 0, y = 0;
  int16_t depth = 0;
  int16_t strip = -1, column = -1;
  uint8_t colour = 0;
};

class CarpetFlight {
 public:
  // bitmap: 41 strips of 201 bytes, as the show reads them. A value of 1 to
  // 15 raises its dot by value / 3 pixels, which moves the frame its dot
  // leaves the screen in and so every later cell's place.
  explicit CarpetFlight(const std::vector<uint8_t>& bitmap);

  // One frame of the show before its closing wipe; the dots it draws. With a
  // screen (the 64 KB window), the frame's stores go there as the show makes
  // them: each dot clears its last pixel just before it draws, so a later
  // dot's clear can take out an earlier dot's new pixel.
  const std::vector<CarpetDot>& Step(uint8_t* screen = nullptr);
  int Frame() const { return frame_; }

 private:
  struct Dot {
    int16_t x, depth;
    int16_t strip, column;
    uint8_t value;
    uint16_t offset;
  };
  const std::vector<uint8_t>& bitmap_;
  std::vector<Dot> dots_;
  std::vector<CarpetDot> drawn_;
  int16_t sine_[721];
  int phase_ = 0, row_ = 0, column_ = 199, frame_ = 0;
};

}  // namespace mkdata
