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
// right) at 201 s + c; columns are consumed 199, 198, ..., 0, 200. Its
// values are 0 (the carpet's shade, round the letters too) and 2 (a
// letter's stroke), neither of which raises its dot.
std::vector<uint8_t> WaveBitmap();

// A letter of the carpet's word: the bitmap column of its foot and the
// frames of the carpet's flight (1 the first) it is laid out for, one per
// pass of the bitmap.
struct CarpetLetter {
  char c;
  int footColumn;
  std::vector<int> readFrames;
};
std::vector<CarpetLetter> CarpetLetters();

// What letter c asks of a dot on strip at depth in a frame it is read in:
// 2 a stroke, 1 the carpet round it, 0 nothing.
int CarpetLetterSample(char c, int strip, int depth);

// The target palette of the fade-in.
Palette WavePalette();

// The background picture: pixels in target-palette colours, stored palette all white.
IndexedPicture WavePicture();

}  // namespace mkdata
