// The picture as the page shows it, scaled here to the screen's size in device
// pixels with the desktop window's sharp scaling, so that the browser only
// copies the canvas to the screen. Scaling a canvas itself is what costs the
// browser most on a machine without a GPU (it mixes every screen pixel in
// software on every changed frame); this costs the program far less.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <vector>

#include "host/sharp_scale.h"

namespace {

host::SharpScaler scaler;
std::vector<uint32_t> source(host::SharpScaler::kSourceWidth* host::SharpScaler::kSourceHeight);
std::vector<uint32_t> scaled;

}  // namespace

extern "C" {

// Where the page puts the 320x200 picture (RGBA bytes) to be scaled.
EMSCRIPTEN_KEEPALIVE uint8_t* preview_scale_source() {
  return reinterpret_cast<uint8_t*>(source.data());
}

// The picture scaled to width x height (RGBA bytes, rows of width pixels).
EMSCRIPTEN_KEEPALIVE uint8_t* preview_scale_picture(int width, int height) {
  if (scaler.Width() != width || scaler.Height() != height) {
    scaler.Fit(width, height);
    scaled.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  }
  // The scaler mixes red and blue as one pair and green alone, so RGBA bytes
  // scale as they are; only the opacity of mixed pixels is lost on the way.
  scaler.Scale(source.data(), scaled.data(), static_cast<size_t>(width));
  for (uint32_t& p : scaled) p |= 0xFF000000u;
  return reinterpret_cast<uint8_t*>(scaled.data());
}

}  // extern "C"
