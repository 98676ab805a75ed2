// An 8-bit picture with its palette, before it is run-length encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette.h"

namespace mkdata {

struct IndexedPicture {
  int width = 320;
  int height = 200;
  std::vector<uint8_t> pixels;  // width * height, row after row
  Palette palette{};            // the palette stored with the picture
};

inline uint8_t& PixelAt(IndexedPicture& p, int x, int y) {
  return p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
}

}  // namespace mkdata
