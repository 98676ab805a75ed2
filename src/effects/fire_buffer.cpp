#include "effects/fire_buffer.h"

#include "platform/vga.h"

uint16_t RandomBelow(uint16_t n) {
  RandomSeed = RandomSeed * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(RandomSeed) * n) >> 32);
}

void CoolFire(FireBuffer& fire) {
  for (int x = 1; x <= 79; ++x) {
    for (int y = 0; y <= kLastCooledRow; ++y) {
      uint8_t& cell = fire[x][y];
      cell = cell >= 2 ? static_cast<uint8_t>(cell - 1) : 0;
    }
  }
}

void ScrollFire(FireBuffer& fire) {
  for (int x = 1; x <= 79; ++x) {
    for (int y = 0; y < kSparkRow; ++y) fire[x][y] = fire[x][y + 1];
  }
}

void AddSparks(FireBuffer& fire) {
  for (int i = 0; i < 70; ++i) fire[RandomBelow(79) + 1][kSparkRow] = 255;
  for (int i = 0; i < 20; ++i) fire[RandomBelow(80)][kSparkRow] = 0;
  for (int i = 0; i < 2; ++i) {
    const uint16_t s = RandomBelow(70);
    for (int x = s; x <= s + 10; ++x) fire[x][kSparkRow] = 0;
  }
}

void BlurFire(FireBuffer& fire) {
  // In place on purpose: the left column and the cell above already hold this
  // pass's values, which gives the fire its lean and its downward smear.
  for (int x = 1; x <= 79; ++x) {
    const uint8_t* left = fire[x - 1];
    uint8_t* mid = fire[x];
    const uint8_t* right = fire[x + 1];
    // Every neighbour but the cell above is settled before the column starts
    // (the cell below is still the old one), so those seven are summed first
    // for the whole column; the cell above joins as the column is walked down.
    uint16_t settled[kSparkRow];
    for (int y = 1; y < kSparkRow; ++y) {
      settled[y] = static_cast<uint16_t>(left[y] + right[y] + right[y + 1] + left[y - 1] + right[y - 1] +
                                         left[y + 1] + mid[y + 1]);
    }
    // Two cells a step: with remainders dropped, (b + (a + above) / 8) / 8 is
    // (8 b + a + above) / 64, so the lower cell of a pair waits only for the
    // cell above the pair. Every result is at most 2040 / 8, a byte.
    unsigned above = mid[0];
    int y = 1;
    for (; y + 1 < kSparkRow; y += 2) {
      mid[y] = static_cast<uint8_t>((settled[y] + above) >> 3);
      above = (8u * settled[y + 1] + settled[y] + above) >> 6;
      mid[y + 1] = static_cast<uint8_t>(above);
    }
    if (y < kSparkRow) mid[y] = static_cast<uint8_t>((settled[y] + above) >> 3);
  }
}

namespace {

// Four neighbouring cells as one 32-bit store: b0 lands at the lowest offset.
uint32_t CellQuad(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16 |
         static_cast<uint32_t>(b3) << 24;
}

}  // namespace

void StoreCellQuad(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint16_t offset) {
  StoreDword(DrawSegment, offset, CellQuad(b0, b1, b2, b3));
}

void RenderFire(const FireBuffer& fire) {
  // With all four planes enabled each byte written becomes four pixels of one colour.
  SetWriteModeNormal();
  for (int y = kFirstShownRow; y <= kLastShownRow; ++y) {
    // The 20 quads of the block row go out as the same stores on each of its
    // four screen lines: the StoreCellQuad of every group, a line at a time.
    uint32_t quads[20];
    for (int x = 0; x < 80; x += 4)
      quads[x / 4] = CellQuad(fire[x][y], fire[x + 1][y], fire[x + 2][y], fire[x + 3][y]);
    const uint16_t offset = static_cast<uint16_t>((y - kFirstShownRow) * 320);
    for (uint16_t line = 0; line < 4; ++line) {
      StoreDwords(DrawSegment, static_cast<uint16_t>(offset + 80 * line), quads);
    }
  }
}
