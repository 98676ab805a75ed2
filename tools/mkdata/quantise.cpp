/*
 * Reduces a true-colour picture to palette indices in three separate steps that share no state
 * beyond the palette and pixels passed in. One step fills the free entries by repeatedly halving
 * groups of colours, one picks an entry for each pixel while spreading the rounding error, and one
 * renumbers entries by use. Diffusion measures its errors against the palette's contents, so the
 * palette must be final by then; renumbering needs the finished indices, since it rewrites pixels
 * and palette together.
 */
#include "quantise.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace mkdata {

namespace {

// Half-open range. The boxes always partition the list, so sorting inside one leaves the others
// untouched.
struct Box {
  size_t begin, end;  // into the sorted colour list
};

int Component(const Rgb16& c, int axis) {
  return axis == 0 ? c.r : (axis == 1 ? c.g : c.b);
}

// Adding 8 rounds to the nearest step: 23 gives 1, 24 gives 2. The clamp keeps 1008 and its
// neighbours at 63.
int ToDac(int v16) {
  return std::clamp((v16 + 8) / 16, 0, 63);
}

}  // namespace

void MedianCutPalette(const std::vector<Rgb16>& colours, Palette& palette, int first) {
  std::vector<Rgb16> list = colours;
  std::vector<Box> boxes{{0, list.size()}};
  const size_t wanted = static_cast<size_t>(256 - first);
  // Returns the largest weighted spread of the box and sets axis to match. A red spread of 100
  // scores 300 and loses to a green one of 80, which scores 320.
  auto range = [&](const Box& b, int& axis) {
    int best = -1;
    for (int a = 0; a < 3; ++a) {
      int lo = 1 << 20, hi = -1;
      for (size_t i = b.begin; i < b.end; ++i) {
        lo = std::min(lo, Component(list[i], a));
        hi = std::max(hi, Component(list[i], a));
      }
      // Green weighs most for the eye, blue least.
      const int weight = a == 1 ? 4 : (a == 0 ? 3 : 2);
      if ((hi - lo) * weight > best) {
        best = (hi - lo) * weight;
        axis = a;
      }
    }
    return best;
  };
  while (boxes.size() < wanted) {
    // Split the box with the largest spread weighted by its share of pixels.
    size_t pick = boxes.size();
    int64_t bestScore = 0;
    int bestAxis = 0;
    for (size_t k = 0; k < boxes.size(); ++k) {
      // A box of two or more always splits into two non-empty halves, which the division by n
      // below relies on.
      if (boxes[k].end - boxes[k].begin < 2) continue;
      int axis = 0;
      const int spread = range(boxes[k], axis);
      if (spread <= 0) continue;
      const auto count = static_cast<int64_t>(boxes[k].end - boxes[k].begin);
      // The square root of the count keeps small bright details in play.
      int64_t root = 1;
      while ((root + 1) * (root + 1) <= count) ++root;
      // A box of 100 pixels with spread 500 scores 5000 and beats one of 10000 pixels with spread
      // 40, which scores 4000.
      const int64_t score = static_cast<int64_t>(spread) * root;
      if (score > bestScore) {
        bestScore = score;
        pick = k;
        bestAxis = axis;
      }
    }
    // Every box left is a single pixel or a single colour, so there are fewer boxes than entries.
    if (pick == boxes.size()) break;
    Box b = boxes[pick];
    std::sort(list.begin() + static_cast<std::ptrdiff_t>(b.begin),
              list.begin() + static_cast<std::ptrdiff_t>(b.end), [&](const Rgb16& x, const Rgb16& y) {
                const int cx = Component(x, bestAxis), cy = Component(y, bestAxis);
                // Ties fall through to all three components, so only identical colours compare
                // equal and the unstable sort still gives a reproducible palette.
                if (cx != cy) return cx < cy;
                if (x.r != y.r) return x.r < y.r;
                if (x.g != y.g) return x.g < y.g;
                return x.b < y.b;
              });
    // The cut is by pixel count, not by value, so equal colours can end up on both sides.
    const size_t mid = b.begin + (b.end - b.begin) / 2;
    boxes[pick] = {b.begin, mid};
    boxes.push_back({mid, b.end});
  }
  for (size_t k = 0; k < wanted; ++k) {
    // Entries without a box are overwritten with black.
    Rgb6 c{};
    if (k < boxes.size()) {
      int64_t r = 0, g = 0, bl = 0;
      const Box& b = boxes[k];
      for (size_t i = b.begin; i < b.end; ++i) {
        r += list[i].r;
        g += list[i].g;
        bl += list[i].b;
      }
      const auto n = static_cast<int64_t>(b.end - b.begin);
      c = {static_cast<uint8_t>(ToDac(static_cast<int>(r / n))),
           static_cast<uint8_t>(ToDac(static_cast<int>(g / n))),
           static_cast<uint8_t>(ToDac(static_cast<int>(bl / n)))};
    }
    SetEntry(palette, first + static_cast<int>(k), c);
  }
}

std::vector<uint8_t> DiffuseToPalette(const std::vector<Rgb16>& colours, int width, const Palette& palette,
                                      const std::vector<uint8_t>& ditherMask, int share,
                                      const std::vector<int>& excluded) {
  std::array<bool, 256> usable{};
  usable.fill(true);
  for (int e : excluded) usable[static_cast<size_t>(e)] = false;
  // The mask is read with the same index as the colours, so it needs one byte for each of them.
  const int height = static_cast<int>(colours.size()) / width;
  // Errors in 1/16 of a DAC step, for this row and the next.
  std::vector<std::array<int, 3>> here(static_cast<size_t>(width + 2)), next(here.size());
  std::vector<uint8_t> out(colours.size());
  for (int y = 0; y < height; ++y) {
    // After the swap this buffer still holds the errors of the row before, already spent.
    std::fill(next.begin(), next.end(), std::array<int, 3>{});
    const bool rightwards = (y & 1) == 0;
    for (int k = 0; k < width; ++k) {
      const int x = rightwards ? k : width - 1 - k;
      const size_t i = static_cast<size_t>(y * width + x);
      const bool diffuse = ditherMask[i] != 0;
      const std::array<int, 3>& e = here[static_cast<size_t>(x + 1)];
      const int r = colours[i].r + (diffuse ? e[0] : 0), g = colours[i].g + (diffuse ? e[1] : 0),
                b = colours[i].b + (diffuse ? e[2] : 0);
      int best = 0, second = 0;
      int64_t bestD = INT64_MAX, secondD = INT64_MAX;
      for (int c = 0; c < 256; ++c) {
        if (!usable[static_cast<size_t>(c)]) continue;
        const Rgb6 p = GetEntry(palette, c);
        const int64_t dr = r - p.r * 16, dg = g - p.g * 16, db = b - p.b * 16;
        // Same channel weights as in the median cut, applied here to squared differences.
        const int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < bestD) {
          second = best;
          secondD = bestD;
          bestD = d;
          best = c;
        } else if (d < secondD) {
          secondD = d;
          second = c;
        }
      }
      // A pixel that would close a 2x2 checkerboard with the three already
      // placed beside, above and diagonally behind it takes the next colour
      // instead: diffusion between two close colours otherwise settles into
      // exactly the mesh that the eye picks out.
      const int behind = rightwards ? x - 1 : x + 1;
      if (y > 0 && behind >= 0 && behind < width && diffuse) {
        const uint8_t diag = out[static_cast<size_t>((y - 1) * width + behind)];
        const uint8_t up = out[i - static_cast<size_t>(width)];
        const uint8_t side = out[static_cast<size_t>(y * width + behind)];
        // With A B above and B to the side, choosing A would complete the mesh, so the runner-up
        // goes in.
        if (diag == best && up == side && up != best) best = second;
      }
      out[i] = static_cast<uint8_t>(best);
      if (!diffuse) continue;
      // Measured from the entry actually written, so the extra error of a runner-up is also passed
      // on to the neighbours.
      const Rgb6 p = GetEntry(palette, best);
      const int err[3] = {(r - p.r * 16) * share / 16, (g - p.g * 16) * share / 16,
                          (b - p.b * 16) * share / 16};
      const int ahead = rightwards ? 1 : -1;
      for (int c = 0; c < 3; ++c) {
        // Each division truncates towards zero: an error of 16 splits into 7, 3, 5 and 1, but 10
        // gives 4, 1, 3 and 0, losing 2.
        here[static_cast<size_t>(x + 1 + ahead)][static_cast<size_t>(c)] += err[c] * 7 / 16;
        next[static_cast<size_t>(x + 1 - ahead)][static_cast<size_t>(c)] += err[c] * 3 / 16;
        next[static_cast<size_t>(x + 1)][static_cast<size_t>(c)] += err[c] * 5 / 16;
        next[static_cast<size_t>(x + 1 + ahead)][static_cast<size_t>(c)] += err[c] / 16;
      }
    }
    std::swap(here, next);
  }
  return out;
}

void SortEntriesByUse(std::vector<uint8_t>& pixels, Palette& palette, int first) {
  std::array<int64_t, 256> use{};
  for (uint8_t p : pixels) ++use[p];
  std::vector<int> order(static_cast<size_t>(256 - first));
  std::iota(order.begin(), order.end(), first);
  // Stable, so entries used equally often keep their relative order; unused ones sink to the end.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return use[static_cast<size_t>(a)] > use[static_cast<size_t>(b)]; });
  std::array<uint8_t, 256> remap{};
  for (int i = 0; i < first; ++i) remap[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  // Filled as a copy because the loop still reads the old entries from palette while placing them.
  Palette sorted = palette;
  for (size_t k = 0; k < order.size(); ++k) {
    const int to = first + static_cast<int>(k);
    // Maps old number to new: with first at 17, a most used entry 40 becomes 17. Indices kept
    // outside pixels still follow the old numbering.
    remap[static_cast<size_t>(order[k])] = static_cast<uint8_t>(to);
    SetEntry(sorted, to, GetEntry(palette, order[k]));
  }
  for (uint8_t& p : pixels) p = remap[p];
  palette = sorted;
}

}  // namespace mkdata
