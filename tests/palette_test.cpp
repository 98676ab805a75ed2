/*
 * Checks the palette calls against the emulated VGA's DAC: single entries, ranges of a 768-byte
 * block, and a block read from a file. The fixture fills the DAC with a known pattern and keeps a
 * copy, so a test can tell that the right entries changed and the others did not. Raw port
 * accesses play the part of other code that leaves a transfer unfinished.
 */
#include "platform/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "host/virtual/virtual_host.h"
#include "platform/vga.h"
#include "runtime/errors.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

class PaletteTest : public ::testing::Test {
 protected:
  PaletteTest() : vhost_(Options()) {
    hostScope_.emplace(vhost_);
    ResetVga();
    InitMode13();
    // A DAC in which every entry differs, to see which ones a call touched.
    for (int i = 0; i < 256; ++i) {
      // Green is i / 4 and red is i % 64, so no two entries match: entry 5 is (5, 1, 58), entry 69
      // is (5, 17, 58).
      SetPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(i % 64),
                      static_cast<uint8_t>((i / 4) % 64), static_cast<uint8_t>(63 - i % 64));
    }
    std::memcpy(before_, Vga.dac, sizeof before_);
  }
  static host::VirtualHostOptions Options() {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    return o;
  }
  static void FillBlock(PaletteBlock& b) {
    for (int i = 0; i < 768; ++i) b[i] = static_cast<uint8_t>((i * 11 + 5) % 64);
  }
  // Entries that differ from the starting DAC.
  std::vector<int> Changed() const {
    // Compared with the constructor's copy, so changes add up over the calls of one test.
    std::vector<int> out;
    for (int i = 0; i < 256; ++i) {
      if (std::memcmp(Vga.dac[i], before_[i], 3) != 0) out.push_back(i);
    }
    return out;
  }

  host::VirtualHost vhost_;

  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
  uint8_t before_[256][3];
};

TEST_F(PaletteTest, EntryKeepsSixBitsAndReadsBack) {
  // Only the low six bits count: 70 leaves 6, and further down 255 leaves 63 and 64 leaves 0.
  SetPaletteEntry(3, 70, 0, 0);
  EXPECT_EQ(GetPaletteEntry(3), (PaletteEntry{6, 0, 0}));
  SetPaletteEntry(7, 1, 2, 3);
  EXPECT_EQ(GetPaletteEntry(7), (PaletteEntry{1, 2, 3}));
  SetPaletteEntry(255, 255, 64, 63);
  EXPECT_EQ(GetPaletteEntry(255), (PaletteEntry{63, 0, 63}));
}

TEST_F(PaletteTest, EveryCallSetsItsIndexFirst) {
  // A transfer left half-done by someone else does not shift this entry.
  OutPort(0x3C8, 40);
  OutPort(0x3C9, 9);
  SetPaletteEntry(9, 1, 2, 3);
  EXPECT_EQ(Vga.dac[9][0], 1);
  EXPECT_EQ(Vga.dac[9][1], 2);
  EXPECT_EQ(Vga.dac[9][2], 3);
  // Entry 40 started with red 40, so the lone 9 would show here had it reached the DAC.
  EXPECT_EQ(Changed(), std::vector<int>{9});
  OutPort(0x3C7, 40);
  (void)InPort(0x3C9);
  EXPECT_EQ(GetPaletteEntry(9), (PaletteEntry{1, 2, 3}));
}

TEST_F(PaletteTest, BlockRangesUseAbsoluteIndices) {
  PaletteBlock block;
  FillBlock(block);
  // First above last is an empty range, not a swapped one.
  SetPaletteBlock(block, 10, 9);
  EXPECT_TRUE(Changed().empty());

  SetPaletteBlock(block, 255, 255);
  EXPECT_EQ(Changed(), std::vector<int>{255});
  EXPECT_EQ(Vga.dac[255][0], block[765]);
  EXPECT_EQ(Vga.dac[255][2], block[767]);

  SetPaletteBlock(block, 16, 31);
  for (int i = 16; i <= 31; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Vga.dac[i][c], block[3 * i + c]) << i;
  }
  // Sixteen entries from this range, and entry 255 from the call before.
  EXPECT_EQ(Changed().size(), 17u);

  SetPaletteBlock(block, 0, 255);
  EXPECT_EQ(std::memcmp(Vga.dac, block, 768), 0);
}

TEST_F(PaletteTest, ReadPaletteTakesFileBytesAsTheyAreAndLeavesTheDac) {
  TempDir dir;
  std::vector<uint8_t> file(44000);
  // Many of these bytes exceed 63, so masking them to six bits on the way in would fail the
  // comparison.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
  WriteFile("preview.gfx", file);
  PaletteBlock block = {};
  ReadPalette(block, "preview.gfx", 43021);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(block[i], file[43021 + static_cast<size_t>(i)]) << i;
  EXPECT_TRUE(Changed().empty());
}

TEST_F(PaletteTest, ReadPaletteFailuresEndTheProgram) {
  TempDir dir;
  PaletteBlock block = {};
  EXPECT_THROW(ReadPalette(block, "preview.gfx", 0), ProgramEnd);  // no such file
  WriteFile("preview.gfx", std::vector<uint8_t>(1000, 1));
  EXPECT_NO_THROW(ReadPalette(block, "preview.gfx", 232));           // the last 768 bytes
  EXPECT_THROW(ReadPalette(block, "preview.gfx", 233), ProgramEnd);  // one byte short
}

}  // namespace
