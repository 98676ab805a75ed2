#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "effects/fire_buffer.h"
#include "host/virtual/virtual_host.h"
#include "platform/vga.h"

namespace {

class FireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(fire_, 0, sizeof fire_);
    RandomSeed = 0;
  }
  FireBuffer fire_;
};

// ---- The generator and the sparks -------------------------------------------

TEST_F(FireTest, GeneratorFromSeedZeroGivesTheFirstTicksColumns) {
  std::vector<uint16_t> hot;
  for (int i = 0; i < 70; ++i) hot.push_back(static_cast<uint16_t>(RandomBelow(79) + 1));
  EXPECT_EQ(std::vector<uint16_t>(hot.begin(), hot.begin() + 5), (std::vector<uint16_t>{1, 3, 69, 17, 22}));
  EXPECT_EQ(RandomBelow(80), 56);  // first cold cell
  for (int i = 1; i < 20; ++i) RandomBelow(80);
  EXPECT_EQ(RandomBelow(70), 12);  // the two cold runs
  EXPECT_EQ(RandomBelow(70), 10);
  // The seed itself, after the 92 draws of one tick: ties the sequence to the
  // linear congruence, not just to its first few outputs.
  EXPECT_EQ(RandomSeed, 674608452u);
}

TEST_F(FireTest, GeneratorStaysBelowItsBoundAcrossTheWholeRange) {
  RandomSeed = 0xFFFFFFF0u;  // the products near 2^48 must not overflow
  for (int i = 0; i < 2000; ++i) {
    EXPECT_LT(RandomBelow(79), 79);
    EXPECT_LT(RandomBelow(1), 1);
    EXPECT_LT(RandomBelow(65535), 65535);
  }
}

TEST_F(FireTest, SparksOfTheFirstTickFromSeedZero) {
  fire_[40][59] = 77;
  AddSparks(fire_);
  EXPECT_EQ(RandomSeed, 674608452u) << "one tick draws 92 values";
  // Hot columns 1, 3, 69, ... come first; the cold cells (56, 79, 61, ..., 69,
  // ...) and the cold runs 12..22 and 10..20 are written after them and win.
  const char* expected = ".###.##.................####..#...#..#####...##....##.#..#........##...#......#..";
  for (int x = 0; x <= 80; ++x) EXPECT_EQ(fire_[x][60], expected[x] == '#' ? 255 : 0) << x;
  EXPECT_EQ(fire_[40][59], 77) << "only row 60 gets sparks";
}

// ---- Cooling and scrolling ----------------------------------------------------

TEST_F(FireTest, CoolingSaturatesAtZeroAndLeavesTheBottomRowsAndBorders) {
  const uint8_t in[] = {0, 1, 2, 3, 128, 255};
  const uint8_t out[] = {0, 0, 1, 2, 127, 254};
  for (int x = 0; x <= 80; ++x) {
    for (int y = 0; y <= 60; ++y) fire_[x][y] = in[(x + y) % 6];
  }
  CoolFire(fire_);
  for (int x = 0; x <= 80; ++x) {
    for (int y = 0; y <= 60; ++y) {
      const bool cooled = x >= 1 && x <= 79 && y <= 50;
      EXPECT_EQ(fire_[x][y], cooled ? out[(x + y) % 6] : in[(x + y) % 6]) << x << "," << y;
    }
  }
}

TEST_F(FireTest, ScrollMovesEveryRowUpAndKeepsRowSixty) {
  for (int x = 0; x <= 80; ++x) {
    for (int y = 0; y <= 60; ++y) fire_[x][y] = static_cast<uint8_t>(3 * x + y + 1);
  }
  ScrollFire(fire_);
  for (int x = 0; x <= 80; ++x) {
    for (int y = 0; y <= 60; ++y) {
      const bool moved = x >= 1 && x <= 79 && y <= 59;
      EXPECT_EQ(fire_[x][y], static_cast<uint8_t>(3 * x + (moved ? y + 1 : y) + 1)) << x << "," << y;
    }
  }
  for (int x = 1; x <= 79; ++x) EXPECT_EQ(fire_[x][59], fire_[x][60]);
}

// ---- Blur -------------------------------------------------------------------

// One cell of 80 at (5, 10), the rest cold. Worked by hand, in the pass's order:
// (4,9) sees only (5,10): 80/8 = 10; (4,10) sees its new upper neighbour 10 and
// (5,10): 90/8 = 11; (4,11): 11 + 80 = 91/8 = 11; (4,12): 11/8 = 1;
// (5,8) sees the new (4,9): 10/8 = 1; (5,9): 0 + 10 + 11 (left, new) + 1 (above,
// new) + 80 (below, old) = 102/8 = 12; (5,10): 10 + 11 + 11 + 12 = 44/8 = 5;
// (5,11): 11 + 11 + 1 + 5 = 28/8 = 3; and so on to the right.
TEST_F(FireTest, BlurIsComputedInPlaceInColumnOrder) {
  fire_[5][10] = 80;
  BlurFire(fire_);
  const uint8_t inPlace[7][5] = {
      // x = 3  4  5  6  7
      {0, 0, 1, 1, 0},    // y = 8
      {0, 10, 12, 2, 0},  // y = 9
      {0, 11, 5, 2, 0},   // y = 10
      {0, 11, 3, 1, 0},   // y = 11
      {0, 1, 1, 0, 0},    // y = 12
      {0, 0, 0, 0, 0},    // y = 13
      {0, 0, 0, 0, 0},    // y = 14
  };
  // What averaging a copy would give: the ring of 10s around an emptied centre.
  const uint8_t copied[7][5] = {
      {0, 0, 0, 0, 0}, {0, 10, 10, 10, 0}, {0, 10, 0, 10, 0}, {0, 10, 10, 10, 0},
      {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},    {0, 0, 0, 0, 0},
  };
  bool differsFromCopy = false;
  for (int y = 8; y <= 14; ++y) {
    for (int x = 3; x <= 7; ++x) {
      EXPECT_EQ(fire_[x][y], inPlace[y - 8][x - 3]) << x << "," << y;
      differsFromCopy |= fire_[x][y] != copied[y - 8][x - 3];
    }
  }
  EXPECT_TRUE(differsFromCopy);
  for (int x = 0; x <= 80; ++x) {
    for (int y = 0; y <= 60; ++y) {
      if (x >= 3 && x <= 7 && y >= 8 && y <= 14) continue;
      EXPECT_EQ(fire_[x][y], 0) << x << "," << y;
    }
  }
}

TEST_F(FireTest, BlurSumNeedsMoreThanEightBitsAndSkipsRowsZeroAndSixty) {
  std::memset(fire_, 255, sizeof fire_);
  BlurFire(fire_);
  for (int x = 0; x <= 80; ++x) {
    for (int y = 0; y <= 60; ++y) ASSERT_EQ(fire_[x][y], 255) << x << "," << y;
  }
  // Eight neighbours summing to 7 give 0; rows 0 and 60 keep their values.
  std::memset(fire_, 0, sizeof fire_);
  fire_[39][29] = 7;  // the only heat next to (40, 30) ...
  fire_[20][0] = 200;
  fire_[20][60] = 100;
  BlurFire(fire_);
  EXPECT_EQ(fire_[40][30], 0);
  EXPECT_EQ(fire_[20][0], 200);
  EXPECT_EQ(fire_[20][60], 100);
  // (19, 59) already took 100 / 8 = 12 from below-right: (100 + 12) / 8.
  EXPECT_EQ(fire_[20][59], 14);
}

// ---- Render -------------------------------------------------------------------

class RenderTest : public FireTest {
 protected:
  void SetUp() override {
    FireTest::SetUp();
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    vh_ = std::make_unique<host::VirtualHost>(o);
    hostScope_.emplace(*vh_);
    ResetVga();
    InitPlanarMode();
  }
  std::unique_ptr<host::VirtualHost> vh_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
};

TEST_F(RenderTest, EachCellBecomesAFourByFourBlockAtItsOffsetOnTheDrawPage) {
  // Hidden rows and column 80 hold 0xEE, which must never reach the page.
  for (int x = 0; x <= 80; ++x) {
    for (int y = 0; y <= 60; ++y) {
      const bool shown = x <= 79 && y >= 6 && y <= 55;
      fire_[x][y] = shown ? static_cast<uint8_t>((7 * x + 13 * y) % 200) : 0xEE;
    }
  }
  for (int p = 0; p < 4; ++p) std::memset(Vga.planes[p], 0xDD, sizeof Vga.planes[p]);
  SetWriteModeLatch();  // the render must pick the all-planes write itself
  SetDrawPage(1);
  RenderFire(fire_);
  for (int p = 0; p < 4; ++p) {
    for (int offset = 0; offset < 16000; ++offset) {
      const int line = offset / 80;  // screen line on the page
      const int x = offset % 80;     // byte = cell column = four pixels
      const int y = line / 4 + 6;
      ASSERT_EQ(Vga.planes[p][16000 + offset], fire_[x][y]) << "plane " << p << " offset " << offset;
    }
    EXPECT_EQ(Vga.planes[p][15999], 0xDD) << "page 0 untouched";
    EXPECT_EQ(Vga.planes[p][32000], 0xDD) << "page 2 untouched";
  }
  // On screen: pixel (4x + i, 4(y - 6) + j) shows cell (x, y).
  ShowPage(1);
  WaitRetrace();
  WaitRetrace();
  host::IndexedFrame frame;
  ConvertFrame(Vga, frame);
  for (int py = 0; py < 200; ++py) {
    for (int px = 0; px < 320; ++px) {
      ASSERT_EQ(frame.pixels[320 * py + px], fire_[px / 4][py / 4 + 6]) << px << "," << py;
    }
  }
}

TEST_F(RenderTest, CellQuadStoresItsBytesLowestFirst) {
  SetWriteModeNormal();
  SetDrawPage(2);
  StoreCellQuad(1, 2, 3, 4, 100);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Vga.planes[p][32100], 1);
    EXPECT_EQ(Vga.planes[p][32101], 2);
    EXPECT_EQ(Vga.planes[p][32102], 3);
    EXPECT_EQ(Vga.planes[p][32103], 4);
  }
}

}  // namespace
