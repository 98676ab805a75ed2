/*
 * Blends 6-bit colours and fills palette ranges from key colours, spaced evenly in FillRamp or at
 * given positions in FillKeyed.
 */
#include "palette.h"

namespace mkdata {

namespace {
uint8_t Mix(uint8_t a, uint8_t b, int t, int den) {
  const int v = (a * (den - t) + b * t + den / 2) / den;
  return static_cast<uint8_t>(v);
}
}  // namespace

Rgb6 Blend(Rgb6 a, Rgb6 b, int t, int den) {
  return {Mix(a.r, b.r, t, den), Mix(a.g, b.g, t, den), Mix(a.b, b.b, t, den)};
}

void FillRamp(Palette& p, int first, int last, const Rgb6* keys, int keyCount) {
  const int span = last - first;
  for (int i = first; i <= last; ++i) {
    if (span == 0 || keyCount == 1) {
      SetEntry(p, i, keys[0]);
      continue;
    }
    // Position along the key list in units of 1/span of a key step.
    const int pos = (i - first) * (keyCount - 1);
    // With entries 0..10 and three keys, i = 7 gives pos 14: key 1, then 4/10 towards key 2. The
    // last entry has no next key.
    const int k = pos / span;
    if (k >= keyCount - 1) {
      SetEntry(p, i, keys[keyCount - 1]);
    } else {
      SetEntry(p, i, Blend(keys[k], keys[k + 1], pos % span, span));
    }
  }
}

}  // namespace mkdata

namespace mkdata {

void FillKeyed(Palette& p, const PaletteKey* keys, int count) {
  for (int k = 0; k + 1 < count; ++k) {
    const int a = keys[k].at, b = keys[k + 1].at;
    // Positions must strictly rise, as equal ones would divide by zero.
    for (int i = a; i <= b; ++i) SetEntry(p, i, Blend(keys[k].colour, keys[k + 1].colour, i - a, b - a));
  }
  if (count == 1) SetEntry(p, keys[0].at, keys[0].colour);
}

}  // namespace mkdata
