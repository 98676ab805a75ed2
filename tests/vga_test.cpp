/*
 * Checks the emulated VGA card through its global state, Vga and DrawSegment. The fixture installs
 * a virtual host and resets the card; a test then picks a mode, stores bytes or pixels, and looks
 * at the four planes directly or at a frame made by ConvertFrame. Where a planar store lands
 * depends on the map mask and the write mode, and in latch mode its data comes from the last
 * LoadByte. A new start address is shown only after a retrace, so tests that show another page
 * call WaitRetrace before they convert.
 */
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "host/virtual/virtual_host.h"

namespace {

class VgaTest : public ::testing::Test {
 protected:
  VgaTest() : vhost_(Options()) {
    hostScope_.emplace(vhost_);
    ResetVga();
  }
  // Static because the constructor calls it to build vhost_, before any member exists.
  static host::VirtualHostOptions Options() {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    return o;
  }
  host::VirtualHost vhost_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
};

// A page is 16000 bytes, or 0x3E8 paragraphs, so page 3 starts at segment 0xA000 + 3 * 0x3E8 =
// 0xABB8. A page number outside 0 to 3 leaves the segment as it was.
TEST_F(VgaTest, DrawPageSelectsTheFourPagesOnly) {
  InitPlanarMode();
  SetDrawPage(3);
  EXPECT_EQ(DrawSegment, 0xABB8);
  SetDrawPage(7);
  EXPECT_EQ(DrawSegment, 0xABB8);
  SetDrawPage(1);
  EXPECT_EQ(DrawSegment, 0xA3E8);
}

// Page 1 starts at 16000 = 0x3E80, split into 0x3E and 0x80; page 2 at 32000 = 0x7D00.
TEST_F(VgaTest, ShowPageWritesTheStartAddressAndTakesEffectAtTheNextRetrace) {
  InitPlanarMode();
  ShowPage(1);
  EXPECT_EQ(Vga.startHigh, 0x3E);
  EXPECT_EQ(Vga.startLow, 0x80);
  EXPECT_EQ(Vga.latchedStart, 0);
  WaitRetrace();
  EXPECT_EQ(Vga.latchedStart, 16000);
  ShowPage(2);
  EXPECT_EQ(Vga.startHigh, 0x7D);
  EXPECT_EQ(Vga.startLow, 0x00);
  EXPECT_EQ(Vga.latchedStart, 16000);
}

TEST_F(VgaTest, RetraceWaitsReturnAtTheRetraceBoundaries) {
  // Start in the middle of retrace 10.
  vhost_.SleepUntil(host::RetraceTime(10) + 1000);
  ASSERT_TRUE(RetraceActive());
  WaitRetraceEnd();
  EXPECT_EQ(vhost_.Now(), host::RetraceTime(10) + host::kRetraceNs);
  EXPECT_FALSE(RetraceActive());
  vhost_.SleepUntil(host::RetraceTime(11) + 1000);
  WaitRetrace();  // must not return within retrace 11
  EXPECT_EQ(vhost_.Now(), host::RetraceTime(12));
  EXPECT_TRUE(RetraceActive());
  WaitRetraceEnd();  // outside: the end of the next retrace... here we are inside 12, so its end
  EXPECT_EQ(vhost_.Now(), host::RetraceTime(12) + host::kRetraceNs);
  // The exact end of retrace 12 already counts as outside it, so this waits through to the end of
  // retrace 13.
  WaitRetraceEnd();
  EXPECT_EQ(vhost_.Now(), host::RetraceTime(13) + host::kRetraceNs);
}

// A line takes 80 bytes in each plane, so pixel (5, 2) is at 2 * 80 + 5 / 4 = 161 in plane 5 % 4 =
// 1, and the mask stays at 1 << 1 = 2. Segment 0xA3E8 adds the 16000.
TEST_F(VgaTest, PlanarPixelLandsInOnePlaneAndLeavesTheMask) {
  InitPlanarMode();
  DrawSegment = 0xA3E8;
  PutPixelPlanar(5, 2, 0x77);
  EXPECT_EQ(Vga.planes[1][16000 + 161], 0x77);
  EXPECT_EQ(Vga.planes[0][16000 + 161], 0);
  EXPECT_EQ(Vga.mapMask, 0x02);
}

TEST_F(VgaTest, DwordStoreSetsSixteenPixels) {
  InitPlanarMode();
  SetWriteModeNormal();
  // The low byte goes first, and with all planes enabled each byte colours four pixels: 0x11 fills
  // 32 to 35 and 0x44 fills 44 to 47.
  StoreDword(0xA000, 8, 0x44332211u);
  WaitRetrace();
  host::IndexedFrame f;
  ConvertFrame(Vga, f);
  // Offset 8 carries pixels 32..35, offset 9 pixels 36..39, and so on.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f.pixels[32 + i], 0x11 * (i / 4 + 1)) << i;
  EXPECT_EQ(f.pixels[31], 0);
  EXPECT_EQ(f.pixels[48], 0);
}

// A read fills one latch per plane, and a store in latch mode writes those back, so one byte
// access moves four pixels. The read has to come first.
TEST_F(VgaTest, LatchWriteModeCopiesAllFourPlanes) {
  InitPlanarMode();
  for (int p = 0; p < 4; ++p) Vga.planes[p][100] = static_cast<uint8_t>(10 + p);
  SetWriteModeLatch();
  (void)LoadByte(0xA000, 100);
  StoreByte(0xA000, 200, 0xEE);  // the CPU byte is ignored
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Vga.planes[p][200], 10 + p);
  // In normal mode the byte read (plane 0's) goes to all planes instead.
  SetWriteModeNormal();
  StoreByte(0xA000, 300, LoadByte(0xA000, 100));
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Vga.planes[p][300], 10);
}

TEST_F(VgaTest, ClearPageUnderLatchModeFillsWithTheLatches) {
  InitPlanarMode();
  // Offset 64100 lies past the four pages, which end at 64000, so ClearPage cannot overwrite the
  // source of the latches.
  for (int p = 0; p < 4; ++p) Vga.planes[p][64100] = static_cast<uint8_t>(1 + p);
  SetWriteModeLatch();
  (void)LoadByte(0xA000, 64100);
  // Only planes 0 and 1 are enabled, yet all four must be filled: ClearPage has to open the mask
  // for itself and restore it.
  Vga.mapMask = 0x03;
  ClearPage(0);
  EXPECT_EQ(Vga.mapMask, 0x03);  // put back
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Vga.planes[p][0], 1 + p);
    EXPECT_EQ(Vga.planes[p][15999], 1 + p);
    EXPECT_EQ(Vga.planes[p][16000], 0);
  }
}

// ClearAllPages stops after offset 63999, the last byte of page 3, while InitPlanarMode clears up
// to the end of the 64 KB.
TEST_F(VgaTest, ClearAllPagesSparesTheBytesBeyondTheFourPages) {
  InitPlanarMode();
  for (int p = 0; p < 4; ++p) {
    Vga.planes[p][63999] = 9;
    Vga.planes[p][64000] = 9;
    Vga.planes[p][65535] = 9;
  }
  ClearAllPages();
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Vga.planes[p][63999], 0);
    EXPECT_EQ(Vga.planes[p][64000], 9);
    EXPECT_EQ(Vga.planes[p][65535], 9);
  }
  InitPlanarMode();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Vga.planes[p][65535], 0);
  EXPECT_EQ(Vga.mode, VideoMode::PlanarMode);
  EXPECT_EQ(StartAddress(), 0);
}

TEST_F(VgaTest, StoresBeyondTheWindowChangeNothing) {
  InitPlanarMode();
  SetWriteModeNormal();
  StoreByte(0xABB8, 0x4000, 5);  // 48000 + 16384: inside
  EXPECT_EQ(Vga.planes[2][64384], 5);
  // Segment 0xAFFF begins at window offset 65520, so the first byte lands on 65535 and the second
  // is dropped.
  StoreWord(0xAFFF, 0x000F, 0x0606);  // window offset 65535 and 65536
  EXPECT_EQ(Vga.planes[0][65535], 6);
  StoreByte(0xABB8, 0xFFFF, 7);  // beyond 64 KB
  // This is offset 47999, where the byte would have landed had the address wrapped round.
  EXPECT_EQ(Vga.planes[0][(48000 + 0xFFFF) & 0xFFFF], 0);
}

// Word and dword stores are done a plane at a time; each must leave the
// memory exactly as the same bytes stored one by one would, in every state
// that decides where a byte goes.
TEST_F(VgaTest, WideStoresMatchTheSameBytesStoredOneByOne) {
  struct Case {
    const char* what;
    bool planar;
    uint8_t mask;
    bool latch;
    uint16_t segment;
    uint16_t offset;
  };
  const Case cases[] = {
      {"chained", false, 0x0F, false, 0xA000, 1234},
      {"planar, all planes", true, 0x0F, false, 0xA000, 1234},
      {"planar, planes 1 and 3", true, 0x0A, false, 0xA3E8, 77},
      {"planar, latch copy, planes 0 and 2", true, 0x05, true, 0xA000, 999},
      {"planar, no plane", true, 0x00, false, 0xA000, 10},
      {"runs past the window", true, 0x0F, false, 0xAFFF, 0x000D},
      {"starts past the window", true, 0x0F, false, 0xAFFF, 0x0010},
  };
  for (const Case& c : cases) {
    for (int width : {2, 4}) {
      // Builds the same state before both ways of storing, so that any difference in the planes
      // comes from the stores alone.
      auto prepare = [&c] {
        ResetVga();
        if (c.planar) {
          InitPlanarMode();
        } else {
          InitMode13();
        }
        for (int p = 0; p < 4; ++p) {
          // The fill pattern below leaves offset 500 alone, as it is not a multiple of 97, so the
          // latches get 0x50 to 0x53.
          Vga.planes[p][500] = static_cast<uint8_t>(0x50 + p);
          for (uint32_t a = 0; a < 65536; a += 97) Vga.planes[p][a] = static_cast<uint8_t>(a + p);
        }
        (void)LoadByte(0xA000, 500);  // latches differ per plane
        Vga.mapMask = c.mask;
        // Bit 0 selects the latch copy; without it the CPU's byte is stored.
        Vga.gcMode = c.latch ? 0x41 : 0x40;
      };
      // Four different bytes, so a swapped or misplaced one shows. The 2-byte round uses the low
      // half, 0xB2A1.
      const uint32_t value = 0xD4C3B2A1u;
      prepare();
      for (int i = 0; i < width; ++i) {
        const uint32_t off = c.offset + static_cast<uint32_t>(i);
        if (off <= 0xFFFF) {
          StoreByte(c.segment, static_cast<uint16_t>(off), static_cast<uint8_t>(value >> (8 * i)));
        }
      }
      // Static to keep its 256 KB off the stack; each round overwrites it in full.
      static uint8_t expected[4][65536];
      std::memcpy(expected, Vga.planes, sizeof expected);
      prepare();
      if (width == 2) {
        StoreWord(c.segment, c.offset, static_cast<uint16_t>(value));
      } else {
        StoreDword(c.segment, c.offset, value);
      }
      EXPECT_EQ(std::memcmp(expected, Vga.planes, sizeof expected), 0) << c.what << ", " << width << " bytes";
    }
  }
}

TEST_F(VgaTest, LinearModeMapsOffsetsToPixels) {
  InitMode13();
  EXPECT_EQ(Vga.mode, VideoMode::LinearMode);
  EXPECT_EQ(DrawSegment, 0xA000);
  StoreByte(0xA000, 63999, 3);
  StoreByte(0xA000, 320 * 1 + 0, 4);
  StoreByte(0xA000, 64000, 5);  // exists, never shown
  host::IndexedFrame f;
  ConvertFrame(Vga, f);
  EXPECT_FALSE(f.text);
  EXPECT_EQ(f.pixels[63999], 3);
  EXPECT_EQ(f.pixels[320], 4);
  EXPECT_EQ(LoadByte(0xA000, 64000), 5);
  EXPECT_EQ(f.dac[0], 0);  // default palette entry 0 is black
}

// Drawing and showing are set separately: the pixel is found only if both use page 2 and the
// retrace has latched the new start.
TEST_F(VgaTest, PlanarFrameFollowsTheLatchedStart) {
  InitPlanarMode();
  SetWriteModeNormal();
  SetDrawPage(2);
  PutPixelPlanar(7, 199, 42);
  ShowPage(2);
  WaitRetrace();
  host::IndexedFrame f;
  ConvertFrame(Vga, f);
  EXPECT_EQ(f.pixels[199 * 320 + 7], 42);
}

// The entry number goes to port 0x3C8, then red, green and blue to 0x3C9, and the entry changes
// with the third. 70 is 64 + 6, so six bits keep 6.
TEST_F(VgaTest, DacKeepsSixBitsAndChangesAnEntryAsOneUnit) {
  OutPort(0x3C8, 3);
  OutPort(0x3C9, 70);
  OutPort(0x3C9, 1);
  EXPECT_EQ(Vga.dac[3][0], 0);  // not yet: only two of three components
  OutPort(0x3C9, 2);
  EXPECT_EQ(Vga.dac[3][0], 6);
  EXPECT_EQ(Vga.dac[3][1], 1);
  EXPECT_EQ(Vga.dac[3][2], 2);
}

// 70086 retraces in 1000 seconds make 70.086 a second. A retrace time must map back to its own
// frame and one nanosecond earlier to the frame before, so rounding may not shift the boundary.
TEST_F(VgaTest, RetraceTimesFollowTheDisplayRate) {
  EXPECT_EQ(host::RetraceTime(0), 0u);
  EXPECT_EQ(host::RetraceTime(70086), 1000ull * host::kNsPerSecond);
  for (uint64_t n : {1ull, 2ull, 1000ull, 123457ull}) {
    EXPECT_EQ(host::FrameAt(host::RetraceTime(n)), n);
    EXPECT_EQ(host::FrameAt(host::RetraceTime(n) - 1), n - 1);
  }
  // 18.2 system ticks per second.
  EXPECT_EQ(host::SystemTickIndex(host::kNsPerSecond), 18u);
  EXPECT_EQ(host::SystemTickIndex(host::SystemTickTime(1000)), 1000u);
  EXPECT_EQ(host::SystemTickIndex(host::SystemTickTime(1000) - 1), 999u);
}

}  // namespace
