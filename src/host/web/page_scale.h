// The screen's scaler in the page's program (page_scale.cpp): the page asks it
// to scale each shown picture to the screen's device pixels.
#pragma once

#include <cstdint>

namespace host::web {

// Where the host puts the next 320x200 picture (RGBA bytes as the page's
// canvas takes them): the scaler reads it there, with no copy between.
uint8_t* PictureToScale();

}  // namespace host::web
