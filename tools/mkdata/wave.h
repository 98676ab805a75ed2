// The dot-picture wave: the sunset it runs under, the bitmap its carpet
// carries, and the palette it fades to.
#pragma once

#include <cstdint>
#include <vector>

#include "palette.h"
#include "picture.h"

namespace mkdata {

// Colours of the target palette with a fixed meaning for the carpet.
inline constexpr int kWaveGridColour = 16;
inline constexpr int kWaveShadeFirst = 30;  // depth 450, far
inline constexpr int kWaveShadeLast = 213;  // about the nearest depth a dot reaches

// 41 strips of 201 bytes: strip s (0 the left edge of the carpet, 32 the
// right) at 201 s + c; columns are consumed 199, 198, ..., 0, 200.
std::vector<uint8_t> WaveBitmap();

// The target palette of the fade-in.
Palette WavePalette();

// The background picture: pixels in target-palette colours, stored palette all white.
IndexedPicture WavePicture();

}  // namespace mkdata
