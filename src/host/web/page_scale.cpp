// The picture as the page shows it, scaled here to the screen's size in device
// pixels with the desktop window's sharp scaling, so that the browser only
// copies the canvas to the screen. Scaling a canvas itself is what costs the
// browser most on a machine without a GPU (it mixes every screen pixel in
// software on every changed frame); this costs the program far less.
#include "host/web/page_scale.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/sharp_scale.h"

namespace {

constexpr int kWidth = host::SharpScaler::kSourceWidth;
constexpr int kHeight = host::SharpScaler::kSourceHeight;

host::SharpScaler scaler;
std::vector<uint32_t> source(kWidth* kHeight);
std::vector<uint32_t> scaledFrom(kWidth* kHeight);  // the picture the screen now shows
std::vector<uint32_t> scaled;
bool fresh = false;  // the screen shows scaledFrom at the scaler's size
std::vector<host::SharpScaler::RowSpan> written;

}  // namespace

namespace host::web {

uint8_t* PictureToScale() {
  return reinterpret_cast<uint8_t*>(source.data());
}

}  // namespace host::web

extern "C" {

// Where the 320x200 picture to be scaled lies (RGBA bytes).
EMSCRIPTEN_KEEPALIVE uint8_t* preview_scale_source() {
  return host::web::PictureToScale();
}

// Scales the picture to width x height (RGBA bytes, rows of width pixels),
// only the pixels made from picture pixels that changed since the last call at
// that size (most frames change a part), or all of it when whole is set (the
// screen showed something else meanwhile). Returns how many rectangles were
// rewritten; preview_scale_spans holds them as first row, end row, first
// column, end column.
EMSCRIPTEN_KEEPALIVE int preview_scale_picture(int width, int height, int whole) {
  if (scaler.Width() != width || scaler.Height() != height) {
    scaler.Fit(width, height);
    scaled.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    fresh = false;
  }
  if (whole) fresh = false;
  // The changed columns of each row, from its first to its last changed pixel.
  host::SharpScaler::ColumnRange changed[kHeight];
  for (int y = 0; y < kHeight; ++y) {
    const uint32_t* now = &source[static_cast<size_t>(y) * kWidth];
    const uint32_t* was = &scaledFrom[static_cast<size_t>(y) * kWidth];
    int from = 0;
    int to = kWidth;
    if (fresh) {
      while (from < kWidth && now[from] == was[from]) ++from;
      while (to > from && now[to - 1] == was[to - 1]) --to;
    }
    changed[y] = {from, to};
  }
  // Only what changed differs from what the screen showed.
  for (int y = 0; y < kHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * kWidth;
    std::copy(source.begin() + static_cast<std::ptrdiff_t>(row + changed[y].from),
              source.begin() + static_cast<std::ptrdiff_t>(row + std::max(changed[y].from, changed[y].to)),
              scaledFrom.begin() + static_cast<std::ptrdiff_t>(row + changed[y].from));
  }
  fresh = true;
  written.clear();
  scaler.ScaleChanged(source.data(), changed, scaled.data(), static_cast<size_t>(width), written);
  // The scaler mixes red and blue as one pair and green alone, so RGBA bytes
  // scale as they are; only the opacity of mixed pixels is lost on the way.
  for (const host::SharpScaler::RowSpan& s : written) {
    for (int y = s.begin; y < s.end; ++y) {
      uint32_t* row = &scaled[static_cast<size_t>(y) * static_cast<size_t>(width)];
      std::for_each(row + s.left, row + s.right, [](uint32_t& p) { p |= 0xFF000000u; });
    }
  }
  return static_cast<int>(written.size());
}

EMSCRIPTEN_KEEPALIVE uint8_t* preview_scale_pixels() {
  return reinterpret_cast<uint8_t*>(scaled.data());
}

static_assert(sizeof(host::SharpScaler::RowSpan) == 4 * sizeof(int32_t));
EMSCRIPTEN_KEEPALIVE int32_t* preview_scale_spans() {
  return reinterpret_cast<int32_t*>(written.data());
}

}  // extern "C"
