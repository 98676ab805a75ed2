#include "platform/glyph_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/virtual/virtual_host.h"
#include "platform/machine.h"
#include "platform/palette.h"
#include "platform/vga.h"

namespace {

constexpr uint32_t kPage1 = 16000;

// A different byte in every plane at every offset of page 1, so a copy from
// the wrong cell, row or plane shows.
uint8_t SheetByte(int plane, uint32_t offset) {
  return static_cast<uint8_t>((offset * 7 + plane * 61 + 1) & 0xFF);
}

class GlyphTextTest : public ::testing::Test {
 protected:
  GlyphTextTest() : vhost_(Options(this)) {
    hostScope_.emplace(vhost_);
    ResetVga();
    InitPlanarMode();
    for (int p = 0; p < 4; ++p) {
      for (uint32_t a = 0; a < 16000; ++a) Vga.planes[p][kPage1 + a] = SheetByte(p, a);
    }
    // Away from any retrace, so each wait is a whole one.
    vhost_.SleepUntil(host::RetraceTime(100) + 200000);
    PlatformNow();  // hands over the frames up to here
    frames_.clear();
  }
  static host::VirtualHostOptions Options(GlyphTextTest* self) {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    o.wantFrame = [](uint64_t) { return true; };
    o.onFrame = [self](uint64_t n, const host::IndexedFrame& f) { self->frames_.push_back({n, f.dac[0]}); };
    return o;
  }
  uint64_t RetracesSoFar() { return host::FrameAt(vhost_.Now()) - 100; }

  // True when the 24x24 block at page-0 byte column destByte, row destY holds
  // page 1's block at source byte column sourceByte, row sourceY, in all four
  // planes.
  static ::testing::AssertionResult BlockCopied(uint32_t destByte, uint32_t destY, uint32_t sourceByte,
                                                uint32_t sourceY) {
    for (uint32_t r = 0; r < 24; ++r) {
      for (uint32_t i = 0; i < 6; ++i) {
        for (int p = 0; p < 4; ++p) {
          const uint32_t src = 80 * (sourceY + r) + sourceByte + i;
          const uint32_t dst = 80 * (destY + r) + destByte + i;
          if (Vga.planes[p][dst] != SheetByte(p, src)) {
            return ::testing::AssertionFailure() << "row " << r << " byte " << i << " plane " << p;
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  static bool Page0Blank() {
    for (int p = 0; p < 4; ++p) {
      for (uint32_t a = 0; a < 16000; ++a) {
        if (Vga.planes[p][a] != 0) return false;
      }
    }
    return true;
  }

  struct FrameSeen {
    uint64_t n;
    uint8_t background;  // red of DAC entry 0
  };
  std::vector<FrameSeen> frames_;
  host::VirtualHost vhost_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
};

TEST_F(GlyphTextTest, CharactersCopyTheirCellsAndEverythingElseTheBlankCell) {
  struct Case {
    char c;
    uint32_t x, y;
  };
  const Case cases[] = {
      {'A', 0, 0},    {'I', 192, 0},   {'J', 0, 24},   {'R', 192, 24},    {'S', 0, 48},
      {'[', 192, 48}, {'\\', 216, 48}, {']', 240, 48}, {'@', 264, 48},    {'^', 264, 48},
      {'a', 264, 48}, {'1', 264, 48},  {' ', 264, 48}, {'\x80', 264, 48},
  };
  SetWriteModeLatch();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.c));
    SetWriteModeNormal();
    ClearPage(0);
    SetWriteModeLatch();
    DrawGlyphText(0, 10, std::string(1, c.c));
    EXPECT_TRUE(BlockCopied(0, 10, c.x / 4, c.y));
  }
  for (uint8_t c = 0x41; c <= 0x5D; ++c) {
    EXPECT_EQ(GlyphCellFor(c).width, 24);
    EXPECT_EQ(GlyphCellFor(c).height, 24);
  }
}

TEST_F(GlyphTextTest, LettersAdvanceTwentyFourPixelsFromTheirFourPixelColumn) {
  SetWriteModeLatch();
  DrawGlyphText(39, 70, "AB");
  // 39 div 4 = byte 9 (pixel 36); 63 div 4 = byte 15 (pixel 60).
  EXPECT_TRUE(BlockCopied(9, 70, 0, 0));
  EXPECT_TRUE(BlockCopied(15, 70, 6, 0));
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Vga.planes[p][80 * 70 + 8], 0);
    EXPECT_EQ(Vga.planes[p][80 * 70 + 21], 0);
    EXPECT_EQ(Vga.planes[p][80 * 69 + 9], 0);
    EXPECT_EQ(Vga.planes[p][80 * 94 + 9], 0);
  }
  // Neither the write mode nor the map mask changes.
  EXPECT_EQ(Vga.gcMode & 3, 1);
  EXPECT_EQ(Vga.mapMask, 0x0F);
}

TEST_F(GlyphTextTest, NormalWriteModeSpreadsPlaneZeroIntoAllPlanes) {
  SetWriteModeNormal();
  CopyPlanarBlock(1, 24, 0, 24, 24, 0, 0, 0, 0);
  for (uint32_t i = 0; i < 6; ++i) {
    const uint8_t plane0 = SheetByte(0, 6 + i);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Vga.planes[p][i], plane0);
  }
  EXPECT_NE(SheetByte(0, 6), SheetByte(1, 6));
}

TEST_F(GlyphTextTest, BlockCopyAlwaysCopiesAtLeastOneRow) {
  SetWriteModeLatch();
  CopyPlanarBlock(1, 0, 0, 8, 0, 0, 0, 5, 0);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Vga.planes[p][80 * 5], SheetByte(p, 0));
    EXPECT_EQ(Vga.planes[p][80 * 5 + 1], SheetByte(p, 1));
    EXPECT_EQ(Vga.planes[p][80 * 5 + 2], 0);  // width 8 is two bytes
    EXPECT_EQ(Vga.planes[p][80 * 6], 0);
  }
  EXPECT_EQ(RetracesSoFar(), 0u);  // wait 0: no retrace wait
  // Only the low byte of wait counts.
  CopyPlanarBlock(1, 0, 0, 8, 1, 0, 0, 5, 0x100);
  EXPECT_EQ(RetracesSoFar(), 0u);
  CopyPlanarBlock(1, 0, 0, 8, 1, 0, 0, 5, 1);
  EXPECT_EQ(RetracesSoFar(), 1u);
  EXPECT_EQ(vhost_.Now(), host::RetraceTime(101));
}

TEST_F(GlyphTextTest, EachLetterWaitsForItsOwnRetrace) {
  SetWriteModeLatch();
  DrawGlyphText(0, 0, "");
  EXPECT_EQ(RetracesSoFar(), 0u);
  EXPECT_TRUE(Page0Blank());
  DrawGlyphText(0, 0, "HI THERE");  // the space costs a retrace too
  EXPECT_EQ(RetracesSoFar(), 8u);
  EXPECT_EQ(vhost_.Now(), host::RetraceTime(108));
}

TEST_F(GlyphTextTest, RetraceWaitsCountOneMoreThanAsked) {
  const struct {
    int16_t n;
    uint64_t retraces;
  } cases[] = {{30, 31}, {0, 1}, {-1, 0}, {-300, 0}};
  uint64_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    WaitRetraces(c.n);
    EXPECT_EQ(RetracesSoFar() - before, c.retraces);
    before = RetracesSoFar();
  }
}

TEST_F(GlyphTextTest, BackgroundFadesOneStepPerFrame) {
  FadeBackgroundUp();
  EXPECT_EQ(RetracesSoFar(), 15u);
  EXPECT_EQ(GetPaletteEntry(0), (PaletteEntry{56, 56, 56}));
  // Each retrace hands over the frame before the new level is set, so the
  // frames show the levels one behind.
  ASSERT_EQ(frames_.size(), 15u);
  for (size_t i = 1; i < frames_.size(); ++i) EXPECT_EQ(frames_[i].background, 4 * (i - 1)) << i;

  frames_.clear();
  FadeBackgroundDown();
  EXPECT_EQ(RetracesSoFar(), 15u + 56u);
  EXPECT_EQ(GetPaletteEntry(0), (PaletteEntry{1, 1, 1}));
  ASSERT_EQ(frames_.size(), 56u);
  EXPECT_EQ(frames_[0].background, 56);
  for (size_t i = 1; i < frames_.size(); ++i) EXPECT_EQ(frames_[i].background, 57 - i) << i;
}

}  // namespace
