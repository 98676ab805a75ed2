#include "host/sharp_scale.h"

#include <algorithm>
#include <cstring>

namespace host {

std::vector<SharpScaler::Tap> SharpScaler::Taps(int out, int in) {
  std::vector<Tap> taps(static_cast<size_t>(out));
  for (int x = 0; x < out; ++x) {
    // Output pixel x covers source [x * in / out, (x + 1) * in / out). When
    // the output is smaller than the source only the first pixel is taken.
    const int64_t start = static_cast<int64_t>(x) * in;
    const int64_t end = start + in;
    const int64_t first = start / out;
    const int64_t edge = (first + 1) * out;  // where the next source pixel begins, scaled by out
    int64_t mix = 0;
    if (end > edge && first + 1 < in && out >= in) mix = (end - edge) * 256 / in;
    taps[static_cast<size_t>(x)] = Tap{static_cast<uint16_t>(first), static_cast<uint16_t>(mix)};
  }
  return taps;
}

void SharpScaler::Fit(int width, int height) {
  if (width == Width() && height == Height()) return;
  cols_ = Taps(std::max(width, 1), kSourceWidth);
  rows_ = Taps(std::max(height, 1), kSourceHeight);
}

void SharpScaler::ExpandRow(const uint32_t* line, uint32_t* out) const {
  for (const Tap& t : cols_) {
    *out++ = t.mix == 0 ? line[t.first] : MixPixels(line[t.first], line[t.first + 1], t.mix);
  }
}

void SharpScaler::Scale(const uint32_t* src, uint32_t* dst, size_t pitch) {
  const size_t rowBytes = cols_.size() * sizeof(uint32_t);
  for (size_t y = 0; y < rows_.size(); ++y) {
    const Tap r = rows_[y];
    uint32_t* out = dst + y * pitch;
    // Most output rows repeat the one above: same source row, nothing mixed.
    if (y > 0 && r.mix == 0 && rows_[y - 1].mix == 0 && rows_[y - 1].first == r.first) {
      std::memcpy(out, out - pitch, rowBytes);
      continue;
    }
    const uint32_t* line = src + static_cast<size_t>(r.first) * kSourceWidth;
    if (r.mix != 0) {
      for (int x = 0; x < kSourceWidth; ++x) mixed_[x] = MixPixels(line[x], line[x + kSourceWidth], r.mix);
      line = mixed_.data();
    }
    ExpandRow(line, out);
  }
}

}  // namespace host
