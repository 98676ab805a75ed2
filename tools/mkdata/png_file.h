// 8-bit RGB or RGBA pictures as PNG files, for the tools that show the data
// set to the eye (the look renderer, the icons).
#pragma once

#include <cstdint>
#include <string>

namespace mkdata {

// channels is 3 (RGB) or 4 (RGBA); rows top to bottom, no padding. False when
// the file cannot be written.
bool WritePng(const std::string& path, int width, int height, int channels, const uint8_t* pixels);

}  // namespace mkdata
