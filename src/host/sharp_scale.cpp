#include "host/sharp_scale.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  runs_.clear();
  for (const Tap& t : cols_) {
    if (!runs_.empty() && runs_.back().first == t.first && runs_.back().mix == t.mix) {
      ++runs_.back().count;
    } else {
      runs_.push_back(Run{t.first, t.mix, 1});
    }
  }
  // Where the output pixels of each source column begin, and their first run
  // (taps only move right, so both are monotonic).
  outStart_.assign(kSourceWidth + 1, static_cast<uint16_t>(cols_.size()));
  runStart_.assign(kSourceWidth + 1, static_cast<uint16_t>(runs_.size()));
  for (size_t x = cols_.size(); x-- > 0;) outStart_[cols_[x].first] = static_cast<uint16_t>(x);
  for (size_t i = runs_.size(); i-- > 0;) runStart_[runs_[i].first] = static_cast<uint16_t>(i);
  for (int s = kSourceWidth; s-- > 0;) {
    outStart_[s] = std::min(outStart_[s], outStart_[s + 1]);
    runStart_[s] = std::min(runStart_[s], runStart_[s + 1]);
  }
  uint16_t longest = 0;
  for (const Run& r : runs_) longest = std::max(longest, r.count);
  block_ = longest <= 4 ? 4 : longest <= 8 ? 8 : 0;
  const int factor = Width() / kSourceWidth;
  wholeFactor_ = Width() == factor * kSourceWidth && factor >= 1 && factor <= 6 ? factor : 0;
  const int halves = 2 * Width() / kSourceWidth;
  halfFactor_ = 2 * Width() == halves * kSourceWidth && halves % 2 == 1 && halves <= 17 ? halves / 2 : 0;
}

namespace {

// An exact whole factor: every source pixel becomes k copies, no mixing.
template <int k>
void RepeatEach(const uint32_t* line, uint32_t* out, int count) {
  int x = 0;
#if defined(__SSE2__)
  // Four pixels in, k stores of four out, each a shuffle of the four.
  if constexpr (k >= 2 && k <= 4) {
    for (; x + 4 <= count; x += 4, out += 4 * k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
      __m128i* o = reinterpret_cast<__m128i*>(out);
      if constexpr (k == 2) {
        _mm_storeu_si128(o, _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(v, v));
      } else if constexpr (k == 3) {
        _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
        _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
        _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
      } else {
        _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
        _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_storeu_si128(o + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
      }
    }
  }
#endif
  for (; x < count; ++x, out += k) {
    const uint32_t v = line[x];
    for (int i = 0; i < k; ++i) out[i] = v;
  }
}

// Width (k + 1/2) * 320, as 1440 (4.5) on a 1080-line screen: each pair of
// source pixels a, b becomes k of a, their even mix, k of b.
template <int k>
void RepeatHalves(const uint32_t* line, uint32_t* out, int from, int to) {
  constexpr int kPair = 2 * k + 1;
  const auto start = [](int s) { return s / 2 * kPair + s % 2 * (k + 1); };
  const auto fill = [](uint32_t* o, uint32_t v) {
    for (int i = 0; i < k; ++i) o[i] = v;
  };
  int s = from;
  uint32_t* o = out + start(from);
  if (s < to && s % 2 == 1) {
    fill(o, line[s]);
    o += k;
    ++s;
  }
#if defined(__SSE2__)
  if constexpr (k == 4) {
    // The 1080-line screen: eight source pixels a..h are 36 output pixels,
    // nine stores made by shuffles of them and of their four even mixes.
    const __m128i low = _mm_set1_epi32(0x7F7F7F7F);
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    for (; s + 8 <= to; s += 8, o += 4 * kPair) {
      const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + s));
      const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + s + 4));
      const __m128i even = _mm_castps_si128(
          _mm_shuffle_ps(_mm_castsi128_ps(s0), _mm_castsi128_ps(s1), _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i odd = _mm_castps_si128(
          _mm_shuffle_ps(_mm_castsi128_ps(s0), _mm_castsi128_ps(s1), _MM_SHUFFLE(3, 1, 3, 1)));
      // Each channel's mean rounded down, as MixPixels at 128.
      const __m128i m =
          _mm_and_si128(_mm_add_epi32(_mm_and_si128(even, odd),
                                      _mm_and_si128(_mm_srli_epi32(_mm_xor_si128(even, odd), 1), low)),
                        rgb);
      __m128i* v = reinterpret_cast<__m128i*>(o);
      _mm_storeu_si128(v, _mm_shuffle_epi32(s0, _MM_SHUFFLE(0, 0, 0, 0)));  // a a a a
      _mm_storeu_si128(v + 1,
                       _mm_shuffle_epi32(_mm_unpacklo_epi32(m, s0), _MM_SHUFFLE(3, 3, 3, 0)));  // ab b b b
      _mm_storeu_si128(v + 2, _mm_shuffle_epi32(s0, _MM_SHUFFLE(2, 2, 2, 1)));                  // b c c c
      _mm_storeu_si128(
          v + 3, _mm_shuffle_epi32(_mm_unpackhi_epi32(s0, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 1, 1, 1))),
                                   _MM_SHUFFLE(2, 2, 1, 0)));  // c cd d d
      _mm_storeu_si128(v + 4, _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(s0), _mm_castsi128_ps(s1),
                                                              _MM_SHUFFLE(0, 0, 3, 3))));  // d d e e
      _mm_storeu_si128(
          v + 5, _mm_shuffle_epi32(_mm_unpacklo_epi32(s1, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 2, 2, 2))),
                                   _MM_SHUFFLE(2, 1, 0, 0)));                   // e e ef f
      _mm_storeu_si128(v + 6, _mm_shuffle_epi32(s1, _MM_SHUFFLE(2, 1, 1, 1)));  // f f f g
      _mm_storeu_si128(v + 7,
                       _mm_shuffle_epi32(_mm_unpackhi_epi32(s1, m), _MM_SHUFFLE(3, 0, 0, 0)));  // g g g gh
      _mm_storeu_si128(v + 8, _mm_shuffle_epi32(s1, _MM_SHUFFLE(3, 3, 3, 3)));                  // h h h h
    }
  }
  // Four pixels a store, each colour's last store reaching past its k pixels
  // into ones written after it; so only pairs whose stores end in the range.
  constexpr int kStores = (k + 3) / 4;
  uint32_t* const end = out + start(to);
  for (; s + 2 <= to && o + k + 1 + 4 * kStores <= end; s += 2, o += kPair) {
    const __m128i a = _mm_set1_epi32(static_cast<int>(line[s]));
    const __m128i b = _mm_set1_epi32(static_cast<int>(line[s + 1]));
    for (int i = 0; i < kStores; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * i), a);
    o[k] = MixPixels(line[s], line[s + 1], 128);
    for (int i = 0; i < kStores; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k + 1 + 4 * i), b);
  }
#endif
  for (; s + 2 <= to; s += 2, o += kPair) {
    fill(o, line[s]);
    o[k] = MixPixels(line[s], line[s + 1], 128);
    fill(o + k + 1, line[s + 1]);
  }
  // An even last pixel ends in its mix with the next.
  if (s < to) {
    fill(o, line[s]);
    o[k] = MixPixels(line[s], line[s + 1], 128);
  }
}

// count pixels of a mixed with b, b weighted by mix / 256, as MixPixels.
void MixLine(const uint32_t* a, const uint32_t* b, uint32_t* out, int count, uint32_t mix) {
  int x = 0;
#if defined(__SSE2__)
  // Each channel in a 16-bit lane: 255 * 256 still fits, so the sums are
  // exactly MixPixels'.
  const __m128i keepW = _mm_set1_epi16(static_cast<int16_t>(256 - mix));
  const __m128i mixW = _mm_set1_epi16(static_cast<int16_t>(mix));
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  for (; x + 4 <= count; x += 4) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), keepW),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), mixW)),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), keepW),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), mixW)),
                                      8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(_mm_packus_epi16(lo, hi), rgb));
  }
#endif
  for (; x < count; ++x) out[x] = MixPixels(a[x], b[x], mix);
}

}  // namespace

void SharpScaler::ExpandRange(const uint32_t* line, uint32_t* out, int from, int to) const {
  const int count = to - from;
  switch (wholeFactor_) {
    case 1:
      std::memcpy(out + from, line + from, static_cast<size_t>(count) * sizeof(uint32_t));
      return;
    case 2:
      return RepeatEach<2>(line + from, out + 2 * from, count);
    case 3:
      return RepeatEach<3>(line + from, out + 3 * from, count);
    case 4:
      return RepeatEach<4>(line + from, out + 4 * from, count);
    case 5:
      return RepeatEach<5>(line + from, out + 5 * from, count);
    case 6:
      return RepeatEach<6>(line + from, out + 6 * from, count);
    default:
      break;
  }
  switch (halfFactor_) {
    case 1:
      return RepeatHalves<1>(line, out, from, to);
    case 2:
      return RepeatHalves<2>(line, out, from, to);
    case 3:
      return RepeatHalves<3>(line, out, from, to);
    case 4:
      return RepeatHalves<4>(line, out, from, to);
    case 5:
      return RepeatHalves<5>(line, out, from, to);
    case 6:
      return RepeatHalves<6>(line, out, from, to);
    case 7:
      return RepeatHalves<7>(line, out, from, to);
    case 8:
      return RepeatHalves<8>(line, out, from, to);
    default:
      break;
  }
  // A run far enough from the end of the range is written as a whole block
  // of copies; the next run overwrites the surplus.
  size_t at = outStart_[static_cast<size_t>(from)];
  const size_t end = outStart_[static_cast<size_t>(to)];
  size_t i = runStart_[static_cast<size_t>(from)];
  const size_t last = runStart_[static_cast<size_t>(to)];
  if (block_ == 4) ExpandBlocks<4>(line, out, at, end, i, last);
  if (block_ == 8) ExpandBlocks<8>(line, out, at, end, i, last);
  for (; i < last; ++i) {
    const Run& r = runs_[i];
    const uint32_t v = r.mix == 0 ? line[r.first] : MixPixels(line[r.first], line[r.first + 1], r.mix);
    for (uint16_t k = 0; k < r.count; ++k) out[at + k] = v;
    at += r.count;
  }
}

template <size_t kBlock>
void SharpScaler::ExpandBlocks(const uint32_t* line, uint32_t* out, size_t& at, size_t end, size_t& i,
                               size_t last) const {
  for (; i < last && at + kBlock <= end; ++i) {
    const Run& r = runs_[i];
    const uint32_t v = r.mix == 0 ? line[r.first] : MixPixels(line[r.first], line[r.first + 1], r.mix);
#if defined(__SSE2__)
    const __m128i b = _mm_set1_epi32(static_cast<int>(v));
    for (size_t k = 0; k < kBlock; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + k), b);
#else
    uint32_t block[kBlock];
    for (uint32_t& b : block) b = v;
    std::memcpy(out + at, block, sizeof block);
#endif
    at += r.count;
  }
}

bool SharpScaler::RepeatsRowAbove(const uint32_t* src, size_t y) const {
  if (y == 0 || rows_[y - 1].mix != 0 || rows_[y - 1].first != rows_[y].first) return false;
  // Most output rows repeat the one above: same source row, nothing mixed.
  if (rows_[y].mix == 0) return true;
  // Two equal rows mix to the same row again (the weights add up to 256):
  // the fire's cells, black between the dots. The pure row above is it.
  const uint32_t* line = src + static_cast<size_t>(rows_[y].first) * kSourceWidth;
  return std::memcmp(line, line + kSourceWidth, kSourceWidth * sizeof(uint32_t)) == 0;
}

void SharpScaler::ScaleRow(const uint32_t* src, size_t y, uint32_t* dst, size_t pitch, int from, int to) {
  uint32_t* out = dst + y * pitch;
  const size_t x0 = outStart_[static_cast<size_t>(from)];
  const size_t x1 = outStart_[static_cast<size_t>(to)];
  if (x0 >= x1) return;
  if (RepeatsRowAbove(src, y)) {
    std::memcpy(out + x0, out + x0 - pitch, (x1 - x0) * sizeof(uint32_t));
    return;
  }
  const Tap r = rows_[y];
  const uint32_t* line = src + static_cast<size_t>(r.first) * kSourceWidth;
  if (r.mix != 0) {
    // A mixed column also reads the next one.
    const int last = std::min(to + 1, kSourceWidth);
    MixLine(line + from, line + from + kSourceWidth, mixed_.data() + from, last - from, r.mix);
    line = mixed_.data();
  }
  ExpandRange(line, out, from, to);
}

void SharpScaler::Scale(const uint32_t* src, uint32_t* dst, size_t pitch) {
  for (size_t y = 0; y < rows_.size(); ++y) ScaleRow(src, y, dst, pitch, 0, kSourceWidth);
}

void SharpScaler::ScaleChanged(const uint32_t* src, const ColumnRange* changed, uint32_t* dst, size_t pitch,
                               std::vector<RowSpan>& written) {
  for (size_t y = 0; y < rows_.size(); ++y) {
    const Tap r = rows_[y];
    ColumnRange c = changed[r.first];
    if (r.mix != 0) {
      const ColumnRange& next = changed[r.first + 1];
      if (c.from >= c.to) {
        c = next;
      } else if (next.from < next.to) {
        c = ColumnRange{std::min(c.from, next.from), std::max(c.to, next.to)};
      }
    }
    if (c.from >= c.to) continue;
    // An output pixel that starts in the column before also mixes in the
    // first changed one.
    const int from = c.from > 0 ? c.from - 1 : 0;
    ScaleRow(src, y, dst, pitch, from, c.to);
    const int row = static_cast<int>(y);
    const int left = outStart_[static_cast<size_t>(from)];
    const int right = outStart_[static_cast<size_t>(c.to)];
    if (left >= right) continue;
    if (!written.empty() && written.back().end == row) {
      RowSpan& s = written.back();
      s.end = row + 1;
      s.left = std::min(s.left, left);
      s.right = std::max(s.right, right);
    } else {
      written.push_back(RowSpan{row, row + 1, left, right});
    }
  }
}

PictureArea FitPicture(int width, int height) {
  PictureArea a;
  a.width = std::min(width, height * 4 / 3);
  a.height = a.width * 3 / 4;
  a.left = (width - a.width) / 2;
  a.top = (height - a.height) / 2;
  return a;
}

}  // namespace host
