// Scales the 320x200 picture to any output size with crisp, even pixels:
// every VGA pixel covers the same area, and an output pixel that straddles
// the edge of two VGA pixels mixes them by how much of each it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Where the picture lies on a width x height screen: the monitor's 4:3, as
// large as fits, centred, the rest black.
struct PictureArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
PictureArea FitPicture(int width, int height);

class SharpScaler {
 public:
  static constexpr int kSourceWidth = 320;
  static constexpr int kSourceHeight = 200;

  // Prepares for an output of width x height (each at least 1).
  void Fit(int width, int height);
  int Width() const { return static_cast<int>(cols_.size()); }
  int Height() const { return static_cast<int>(rows_.size()); }

  // src: 320 x 200 pixels of 0x00RRGGBB; dst: Height() rows of pitch pixels.
  void Scale(const uint32_t* src, uint32_t* dst, size_t pitch);

  // Output rows [begin, end), columns [left, right).
  struct RowSpan {
    int begin;
    int end;
    int left;
    int right;
  };
  // Source columns [from, to) of one row; empty when from >= to.
  struct ColumnRange {
    int from;
    int to;
  };
  // Scales only the output pixels made from the changed columns of each
  // source row (200 ranges) and adds what it rewrote to written, adjacent
  // rows joined into one rectangle around them. The rest of dst must still
  // hold what an earlier Scale put there.
  void ScaleChanged(const uint32_t* src, const ColumnRange* changed, uint32_t* dst, size_t pitch,
                    std::vector<RowSpan>& written);

 private:
  struct Tap {
    uint16_t first;  // source index of the pixel the output pixel starts in
    uint16_t mix;    // 0..256: share of the next source pixel
  };
  // A stretch of output pixels made the same way: count copies of source
  // pixel first, or of first mixed with the next one.
  struct Run {
    uint16_t first;
    uint16_t mix;
    uint16_t count;
  };
  static std::vector<Tap> Taps(int out, int in);
  // Source columns [from, to) of line into the output pixels they start.
  void ExpandRange(const uint32_t* line, uint32_t* out, int from, int to) const;
  // Runs from i on as whole blocks while a block ends within end.
  template <size_t kBlock>
  void ExpandBlocks(const uint32_t* line, uint32_t* out, size_t& at, size_t end, size_t& i,
                    size_t last) const;
  void ScaleRow(const uint32_t* src, size_t y, uint32_t* dst, size_t pitch, int from, int to);
  // Output row y is the one above it: the same source row, or two equal
  // source rows mixed.
  bool RepeatsRowAbove(const uint32_t* src, size_t y) const;

  std::vector<Tap> cols_;
  std::vector<Tap> rows_;
  std::vector<Run> runs_;
  std::vector<uint16_t> outStart_;  // 321: first output column of each source column
  std::vector<uint16_t> runStart_;  // 321: first run of each source column
  size_t block_ = 0;                // 4 or 8 when no run is longer, else 0
  int wholeFactor_ = 0;             // width / 320 when that is exact and small, else 0
  int halfFactor_ = 0;              // k when width is (k + 1/2) * 320 for a small k, else 0
  std::vector<uint32_t> mixed_ = std::vector<uint32_t>(kSourceWidth);
};

// a and b mixed, b weighted by mix / 256.
inline uint32_t MixPixels(uint32_t a, uint32_t b, uint32_t mix) {
  const uint32_t keep = 256 - mix;
  const uint32_t rb = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * mix) >> 8 & 0xFF00FFu;
  const uint32_t g = ((a & 0x00FF00u) * keep + (b & 0x00FF00u) * mix) >> 8 & 0x00FF00u;
  return rb | g;
}

}  // namespace host
