// The sharp scaler's picture against its definition, pixel by pixel: output
// pixel (x, y) covers source [x * 320 / w, (x + 1) * 320 / w) across and the
// like down; where it straddles an edge the next source pixel is mixed in by
// the share it covers (in 256ths, rounded down), rows first, then columns.
// Every fast path (whole factors, halves, runs, repeated rows) must give
// exactly this, in a whole scale and in a scale of changed columns only.
#include "host/sharp_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct Tap {
  int first;
  uint32_t mix;
};

Tap TapOf(int x, int out, int in) {
  const int64_t start = int64_t{x} * in;
  const int64_t end = start + in;
  const int64_t first = start / out;
  const int64_t edge = (first + 1) * out;
  const bool mixes = end > edge && first + 1 < in && out >= in;
  return Tap{static_cast<int>(first), mixes ? static_cast<uint32_t>((end - edge) * 256 / in) : 0u};
}

std::vector<uint32_t> Defined(const std::vector<uint32_t>& src, int w, int h) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  const auto at = [&src](int x, int y) { return src[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)]; };
  for (int y = 0; y < h; ++y) {
    const Tap r = TapOf(y, h, 200);
    const auto row = [&](int x) {
      return r.mix != 0 ? host::MixPixels(at(x, r.first), at(x, r.first + 1), r.mix) : at(x, r.first);
    };
    for (int x = 0; x < w; ++x) {
      const Tap c = TapOf(x, w, 320);
      out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          c.mix != 0 ? host::MixPixels(row(c.first), row(c.first + 1), c.mix) : row(c.first);
    }
  }
  return out;
}

// Noise, with runs of equal pixels and equal rows as the show's pictures have.
std::vector<uint32_t> Picture(uint32_t seed) {
  std::vector<uint32_t> src(320 * 200);
  for (size_t i = 0; i < src.size(); ++i) {
    const size_t y = i / 320;
    const size_t key = (y % 7 == 3 ? y - 1 : y) * 320 + (i % 320) / (y % 3 + 1);
    src[i] = static_cast<uint32_t>(key * 2654435761u + seed) & 0xFFFFFF;
  }
  return src;
}

TEST(SharpScaler, GivesExactlyItsDefinitionAtEverySize) {
  const std::vector<uint32_t> before = Picture(1), after = Picture(77);
  // What changed between the two, as the window marks it.
  host::SharpScaler::ColumnRange changed[200];
  for (int y = 0; y < 200; ++y) {
    int from = 320, to = 0;
    for (int x = 0; x < 320; ++x) {
      const size_t i = static_cast<size_t>(y) * 320 + static_cast<size_t>(x);
      if (before[i] != after[i]) {
        from = std::min(from, x);
        to = x + 1;
      }
    }
    // Some rows unchanged, some changed in a narrow stretch at either edge.
    if (y % 5 == 1) from = to = 0;
    if (y % 5 == 2) from = std::max(from, 317), to = 320;
    if (y % 5 == 3) from = 0, to = std::min(to, 3);
    if (y % 5 == 4) from = std::max(from, 101), to = std::min(to, 258);
    changed[y] = host::SharpScaler::ColumnRange{from, to};
  }
  std::vector<uint32_t> mixed = before;
  for (int y = 0; y < 200; ++y) {
    for (int x = changed[y].from; x < changed[y].to; ++x) {
      const size_t i = static_cast<size_t>(y) * 320 + static_cast<size_t>(x);
      mixed[i] = after[i];
    }
  }
  // Whole factors, halves (1440: 4.5 across, the 1080p screen), quarters and
  // sizes of no pattern, larger and smaller than the source.
  for (const auto& size :
       {std::pair{1440, 1080}, std::pair{960, 720}, std::pair{2880, 2160}, std::pair{800, 600},
        std::pair{1120, 840}, std::pair{1200, 900}, std::pair{1024, 768}, std::pair{746, 560},
        std::pair{2400, 1800}, std::pair{480, 360}, std::pair{320, 200}, std::pair{100, 60}}) {
    // Named, not bound: clang 14 cannot capture a structured binding in the lambda below.
    const int w = size.first, h = size.second;
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    host::SharpScaler s;
    s.Fit(w, h);
    const size_t pitch = static_cast<size_t>(w) + 3;
    std::vector<uint32_t> out(pitch * static_cast<size_t>(h) + 8, 0xDEADBEEF);
    s.Scale(before.data(), out.data(), pitch);
    const std::vector<uint32_t> want = Defined(before, w, h), wantAfter = Defined(mixed, w, h);
    const auto expectPicture = [&](const std::vector<uint32_t>& expected) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(out[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)],
                    expected[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)])
              << "pixel " << x << "," << y;
        }
        for (size_t x = static_cast<size_t>(w); x < pitch; ++x) {
          ASSERT_EQ(out[static_cast<size_t>(y) * pitch + x], 0xDEADBEEFu) << "beyond row " << y;
        }
      }
      for (size_t i = pitch * static_cast<size_t>(h); i < out.size(); ++i) ASSERT_EQ(out[i], 0xDEADBEEFu);
    };
    expectPicture(want);
    std::vector<host::SharpScaler::RowSpan> written;
    s.ScaleChanged(mixed.data(), changed, out.data(), pitch, written);
    expectPicture(wantAfter);
  }
}

}  // namespace
