/*
 * Checks the carpet of dots at two levels. The fixture tests drive tables, projection, respawns
 * and wipe directly on freshly allocated global buffers, while the run tests play the whole effect
 * on a recording virtual host with a data file built for the purpose. Dots are numbered from 1; a
 * frame advances the phase, then moves the dots, which project, draw and respawn through the
 * shared WaveState and the buffers. TransitionStep, the buffers and Vga are globals that outlive a
 * test, so each fixture puts back what its tests change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "carpet.h"
#include "effects/dot_picture_wave.h"
#include "host/virtual/virtual_host.h"
#include "platform/clock.h"
#include "platform/palette.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "test_support.h"
#include "wave.h"

namespace {

// One allocated buffer is enough for true, so a false result proves that all seven have been
// released.
bool AnyWaveBufferAllocated() {
  return WaveX.Allocated() || WaveY.Allocated() || WaveDepth.Allocated() || WaveOffset.Allocated() ||
         WaveColour.Allocated() || WaveSine.Allocated() || WaveBitmap.Allocated();
}

class WaveFixture : public ::testing::Test {
 protected:
  // The buffers must exist before a test writes a dot or a sine value. GoogleTest builds a new
  // fixture for each test, so s_ also starts fresh, unlike the globals reset here.
  WaveFixture() {
    ResetVga();
    Vga.mode = VideoMode::LinearMode;
    AllocateWaveBuffers();
    TransitionStep = 0;
  }
  void TearDown() override {
    ReleaseWaveBuffers();
    TransitionStep = 0;
  }

  // Height 30 is what the grid and the respawn also give, so a placed dot differs from a real one
  // only in the values passed. WaveOffset is left alone; tests that depend on it set it
  // themselves.
  static void Place(int i, int16_t x, int16_t depth, uint8_t colour) {
    WaveX[i] = x;
    WaveY[i] = 30;
    WaveDepth[i] = depth;
    WaveColour[i] = colour;
  }

  WaveState s_;
};

// ---- Tables ----------------------------------------------------------------------

TEST_F(WaveFixture, SineTableHoldsTwoPeriodsOfTenTimesTheSineRounded) {
  BuildWaveSine();
  // Entries are 10 * sin(i degrees) rounded to whole numbers: index 45 gives 7.07, stored as 7,
  // and index 6 gives 1.05, stored as 1.
  const std::pair<int, int> known[] = {{0, 0},     {30, 5},  {45, 7},   {90, 10},   {180, 0}, {210, -5},
                                       {270, -10}, {360, 0}, {450, 10}, {630, -10}, {720, 0}, {6, 1}};
  for (auto [i, v] : known) EXPECT_EQ(WaveSine[i], v) << i;
  for (int i = 0; i <= 360; ++i) ASSERT_EQ(WaveSine[i + 360], WaveSine[i]) << i;
  // Half a period later the sign flips, which holds only if negative values round as the mirror
  // image of positive ones.
  for (int i = 0; i <= 540; ++i) ASSERT_EQ(WaveSine[i + 180], -WaveSine[i]) << i;
  for (int i = 0; i <= 180; ++i) ASSERT_EQ(WaveSine[180 - i], WaveSine[i]) << i;
  // The elements just outside 0 to 720 must stay 0; a builder that runs one step too far at either
  // end shows up here.
  EXPECT_EQ(WaveSine[721], 0);
  EXPECT_EQ(WaveSine[-1], 0);
}

TEST_F(WaveFixture, GridIs33RowsAcrossBy41Depths) {
  BuildWaveGrid(s_);
  EXPECT_EQ(s_.WaveDotCount, 1353);
  struct Dot {
    int n;
    int16_t x, depth;
  };
  // Depth runs fastest: dot n = 41 * row + (depth - 200) / 10 + 1, with x = 92 - 6 * row. Dot 42
  // therefore opens row 1 at x 86, and dot 1353 = 41 * 32 + 40 + 1 closes row 32 at x -100.
  const Dot dots[] = {{1, 92, 200}, {2, 92, 210}, {41, 92, 600}, {42, 86, 200}, {1353, -100, 600}};
  for (const Dot& d : dots) {
    EXPECT_EQ(WaveX[d.n], d.x) << d.n;
    EXPECT_EQ(WaveDepth[d.n], d.depth) << d.n;
  }
  for (int n = 1; n <= 1353; ++n) {
    ASSERT_EQ(WaveY[n], 30);
    // Colour 16 lies just above the values that lift a dot (3 to 15 do) and is not the 0 that asks
    // for depth shading, so the starting carpet is flat and plain.
    ASSERT_EQ(WaveColour[n], 16);
    ASSERT_EQ(WaveOffset[n], 0);
  }
  // One past the last dot, to show that the grid does not write beyond its count.
  EXPECT_EQ(WaveDepth[1354], 0);
}

// ---- Projection --------------------------------------------------------------------

struct WaveCase {
  // Printed when an expectation fails, since the loop over the table would not otherwise tell
  // which case it was.
  const char* what;
  int16_t x, depth;
  uint8_t colour;
  int16_t phase, transition;
  // Expected value of 160 + 330 * x / depth, with the transition added right of centre and
  // subtracted left of it. The division truncates towards zero.
  int16_t screenX;
  int sineIndex;  // where the wave is looked up (marker 7 there, 0 elsewhere)
  // Expected value of 100 + 330 * 30 / depth + 7, less colour / 3 when the colour is below 16. At
  // depth 450 that is 100 + 22 + 7 = 129; at depth 330 with colour 15 it is 100 + 30 + 7 - 5 =
  // 132.
  int16_t screenY;
};

const WaveCase kWaveCases[] = {
    // 330 * 92 / 450 = 67.5 -> 67; 330 * 30 / 450 = 22.
    {"right edge row at the respawn depth", 92, 450, 16, 0, 0, 227, 677, 129},
    // 330 * -100 = -33000 needs more than 16 bits; / 450 = -73.3 -> -73.
    {"left edge row, product beyond 16 bits", -100, 450, 16, 0, 0, 87, 537, 129},
    // Screen x 300, phase 700, depth 450: w = 1450 -> 10.
    {"wave index wraps by whole periods", 191, 450, 16, 700, 0, 300, 10, 129},
    {"index 720 is not wrapped", 0, 330, 16, 230, 0, 160, 720, 137},
    {"index 721 wraps to 1", 0, 330, 16, 231, 0, 160, 1, 137},
    {"centre column is not pushed", 0, 330, 16, 0, 30, 160, 490, 137},
    {"one right of centre moves right", 1, 330, 16, 0, 30, 191, 521, 137},
    {"one left of centre moves left", -1, 330, 16, 0, 30, 129, 459, 137},
    // -330 / 450 truncates to 0: the dot counts as centred.
    {"a quotient truncated to 0 is not pushed", -1, 450, 16, 0, 30, 160, 610, 129},
    {"bitmap value 15 lifts by 5", 0, 330, 15, 0, 0, 160, 490, 132},
    {"bitmap value 3 lifts by 1", 0, 330, 3, 0, 0, 160, 490, 136},
    {"bitmap value 2 does not lift", 0, 330, 2, 0, 0, 160, 490, 137},
    {"shade by depth does not lift", 0, 330, 0, 0, 0, 160, 490, 137},
    // Screen x -16340, w = -16338 -> 222 after 23 periods.
    {"negative index wraps up", -100, 2, 16, 0, 0, -16340, 222, 5057},
};

TEST_F(WaveFixture, ProjectionPushWaveAndLift) {
  for (const WaveCase& c : kWaveCases) {
    for (int i = 0; i <= 720; ++i) WaveSine[i] = 0;
    // With a single non-zero entry, a lookup at any other index leaves the dot 7 lines too high.
    // The index is screen x + depth + phase, taken after the push: 191 + 330 = 521 in the case one
    // right of centre.
    WaveSine[c.sineIndex] = 7;
    Place(1, c.x, c.depth, c.colour);
    s_.WavePhase = c.phase;
    TransitionStep = c.transition;
    ProjectWaveDot(s_, 1);
    EXPECT_EQ(s_.ScreenX, c.screenX) << c.what;
    EXPECT_EQ(s_.ScreenY, c.screenY) << c.what;
    // The offset is kept modulo 65536, so even far off-screen positions give a defined value: 320
    // * 5057 - 16340 = 1601900 becomes 29036.
    EXPECT_EQ(WaveOffset[1], static_cast<uint16_t>(320 * c.screenY + c.screenX)) << c.what;
  }
}

TEST(WaveIndexTest, WrapsIntoZeroTo720) {
  // The range has 721 values although the period is 720: 720 itself stays, while 721 becomes 1.
  // From below, -720 becomes 0 and -721 becomes 719.
  const std::pair<int32_t, int16_t> cases[] = {{0, 0},     {720, 720}, {721, 1},  {1440, 720},
                                               {1450, 10}, {-1, 719},  {-720, 0}, {-721, 719}};
  for (auto [w, expect] : cases) EXPECT_EQ(WrapWaveIndex(w), expect) << w;
}

TEST(WavePhaseTest, RunsFiveTo720AndStartsOverAtFive) {
  WaveState s;
  for (int f = 1; f <= 300; ++f) {
    StepWavePhase(s);
    // Frame 144 gives 719 % 720 + 1 = 720 and frame 145 gives 724 % 720 + 1 = 5, so the phase
    // never shows 0.
    ASSERT_EQ(s.WavePhase, (5 * f - 1) % 720 + 1) << f;
  }
}

// ---- Frames: colours, respawns ------------------------------------------------------

TEST_F(WaveFixture, ColourIsTheBitmapValueOrTheDepthShade) {
  struct Case {
    uint8_t colour;
    int16_t depthBefore;
    uint8_t drawn;
  };
  // Depth 453 steps to 450: 255 - 225 = 30. Depth 333 -> 330: 255 - 165 = 90.
  const Case cases[] = {{0, 453, 30}, {0, 333, 90}, {15, 333, 15}, {16, 333, 16}, {200, 453, 200}};
  for (const Case& c : cases) {
    ResetVga();
    Place(1, 0, c.depthBefore, c.colour);
    // A dot first clears the pixel at its old offset; 0 sends that clear to the corner, away from
    // the pixel checked below.
    WaveOffset[1] = 0;
    MoveWaveDot(s_, 1);
    // The drawn pixel is only worth reading if the dot stayed on screen; one that left would have
    // been respawned with offset 0.
    ASSERT_FALSE(s_.ScreenX <= 0 || s_.ScreenY >= 200) << int{c.colour};
    EXPECT_EQ(Vga.planes[0][WaveOffset[1]], c.drawn) << int{c.colour} << " at " << c.depthBefore;
  }
}

TEST_F(WaveFixture, RespawnsHandOutRowsAndBitmapColumnsInOrder) {
  // Markers at the bytes the respawns listed below must read.
  auto at = [](int strip, int column) { return 201 * strip + column; };
  // Row r reads strip 32 - r, so the first respawn, with row 1, reads strip 31. Distinct markers
  // tell a wrong strip or column from the right one.
  WaveBitmap[at(31, 199)] = 1;
  WaveBitmap[at(0, 199)] = 2;
  WaveBitmap[at(32, 198)] = 3;
  WaveBitmap[at(32, 0)] = 4;
  WaveBitmap[at(32, 200)] = 5;
  WaveBitmap[at(31, 200)] = 6;
  struct Expect {
    int respawn;
    int16_t row, column;
    uint8_t colour;
  };
  // The row advances before it is used and wraps after 32; the wrap moves the column down by one,
  // from 0 back to 200. Respawn 6567 = 33 * 199 is thus row 0 of column 0, and 6600 = 33 * 200 is
  // row 0 of column 200.
  const Expect expects[] = {{1, 1, 199, 1},  {32, 32, 199, 2},  {33, 0, 198, 3},
                            {6567, 0, 0, 4}, {6600, 0, 200, 5}, {6601, 1, 200, 6}};
  int k = 0;
  for (const Expect& e : expects) {
    while (k < e.respawn) {
      // The dot is spoiled before each respawn, so the checks below cannot pass on values left
      // from the previous one.
      Place(7, 5, 123, 99);
      WaveOffset[7] = 777;
      RespawnWaveDot(s_, 7);
      ++k;
    }
    EXPECT_EQ(s_.WaveRow, e.row) << e.respawn;
    EXPECT_EQ(s_.WaveColumn, e.column) << e.respawn;
    EXPECT_EQ(WaveColour[7], e.colour) << e.respawn;
    EXPECT_EQ(WaveX[7], 92 - 6 * e.row) << e.respawn;
    EXPECT_EQ(WaveY[7], 30);
    EXPECT_EQ(WaveDepth[7], 450);
    EXPECT_EQ(WaveOffset[7], 0);
  }
}

TEST_F(WaveFixture, DotsTakeRowsInTheOrderTheyLeaveAndAreNotDrawnThatFrame) {
  for (int i = 0; i <= 720; ++i) WaveSine[i] = 0;
  s_.WaveDotCount = 5;
  // Depth 4 steps to 1: line 9990, off-screen. Depth 333 stays on screen.
  Place(1, 0, 333, 16);
  Place(2, -100, 4, 16);  // last row before; the first to leave gets row 1
  Place(3, 10, 333, 16);
  Place(4, 92, 4, 16);
  Place(5, -10, 333, 16);
  Vga.planes[0][0] = 55;  // the picture's pixel (0, 0)
  MoveAllWaveDots(s_);
  // Dots 2 and 4 leave in that order and take rows 1 and 2: 92 - 6 = 86 and 92 - 12 = 80. Their
  // own earlier rows play no part.
  EXPECT_EQ(WaveX[2], 86);
  EXPECT_EQ(WaveX[4], 80);
  EXPECT_EQ(s_.WaveRow, 2);
  EXPECT_EQ(WaveOffset[2], 0);
  EXPECT_EQ(WaveOffset[4], 0);
  EXPECT_EQ(WaveColour[2], WaveBitmap[201 * 31 + 199]);
  int lit = 0;
  // Starts at 1 because offset 0 is where the first clears land. The three remaining dots sit at
  // screen x 160, 170 and 150, so none hides another.
  for (int o = 1; o < 65536; ++o) lit += Vga.planes[0][o] != 0;
  EXPECT_EQ(lit, 3) << "only the three dots still on screen are drawn";
  EXPECT_EQ(Vga.planes[0][0], 0) << "every dot's first clear lands on (0, 0)";
  Place(5, -10, 4, 16);
  MoveAllWaveDots(s_);
  EXPECT_EQ(WaveX[5], 74) << "dot 5 leaves next and gets row 3";
}

// The data set's bitmap is designed on mkdata's flight of the carpet; if that
// flight drifted from the effect's, every letter would land somewhere else.
TEST_F(WaveFixture, TheDataSetsCarpetFlightIsTheEffects) {
  const std::vector<uint8_t> bitmap = mkdata::WaveBitmap();
  for (size_t b = 0; b < bitmap.size(); ++b) WaveBitmap[static_cast<int>(b)] = bitmap[b];
  BuildWaveSine();
  BuildWaveGrid(s_);
  mkdata::CarpetFlight flight(bitmap);
  std::vector<uint8_t> screen(65536, 0);
  for (int frame = 1; frame <= 1200; ++frame) {
    StepWavePhase(s_);
    MoveAllWaveDots(s_);
    flight.Step(screen.data());
    // Comparing all 65536 bytes on each frame also catches a missed clear or a stray write beyond
    // the visible 64000. A first difference stops the test at the frame where the two flights
    // part.
    ASSERT_TRUE(std::equal(screen.begin(), screen.end(), Vga.planes[0])) << "frame " << frame;
  }
}

TEST_F(WaveFixture, DepthThreeBecomesMinusOneAndTheDotLeaves) {
  for (int i = 0; i <= 720; ++i) WaveSine[i] = 0;
  s_.WaveDotCount = 1;
  // Stepping 3 back by 3 would give depth 0, which the projection cannot divide by. The depth of
  // -1 used instead gives 330 * 30 / -1 = -9900.
  Place(1, 0, 3, 16);
  MoveWaveDot(s_, 1);
  // ScreenY still holds the position from before the respawn, which resets the dot without
  // projecting it again.
  EXPECT_EQ(s_.ScreenY, 100 - 9900);
  EXPECT_EQ(WaveDepth[1], 450) << "respawned";
}

// ---- Wipe --------------------------------------------------------------------------

TEST_F(WaveFixture, WipeClearsRowsOneTo75AndWrapsIntoRowsZeroAnd76) {
  // The fill must be non-zero, or cleared pixels could not be told from untouched ones.
  for (int o = 0; o < 65536; ++o) Vga.planes[0][o] = 7;
  auto pixel = [](int x, int y) { return Vga.planes[0][320 * y + x]; };
  WipeStep();
  EXPECT_EQ(TransitionStep, 3);
  for (int x = 150; x <= 170; ++x) {
    // A step adds 3 to TransitionStep first and then clears 160 - (step - 1) to 160 + (step - 1):
    // 158 to 162 at 3, and 155 to 165 at 6.
    EXPECT_EQ(pixel(x, 1), x >= 158 && x <= 162 ? 0 : 7) << x;
    EXPECT_EQ(pixel(x, 75), x >= 158 && x <= 162 ? 0 : 7) << x;
    EXPECT_EQ(pixel(x, 0), 7);
    EXPECT_EQ(pixel(x, 76), 7);
  }
  WipeStep();
  for (int x = 150; x <= 170; ++x) EXPECT_EQ(pixel(x, 40), x >= 155 && x <= 165 ? 0 : 7) << x;
  int steps = 2;
  while (TransitionStep <= kWipeEnd) {
    WipeStep();
    ++steps;
  }
  // 54 steps of 3 reach 162, the first value past kWipeEnd.
  EXPECT_EQ(steps, 54);
  EXPECT_EQ(TransitionStep, 162);
  for (int y = 1; y <= 75; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;
  }
  for (int x = 0; x < 320; ++x) {
    // The last step spans x -1 to 321 and is not clipped. In row 1, x -1 is the last pixel of row
    // 0; in row 75, x 320 and 321 are the first two pixels of row 76.
    EXPECT_EQ(pixel(x, 0), x == 319 ? 0 : 7) << x;
    EXPECT_EQ(pixel(x, 76), x <= 1 ? 0 : 7) << x;
    EXPECT_EQ(pixel(x, 77), 7) << x;
  }
}

// ---- Fade-in ---------------------------------------------------------------------------

TEST(WaveFadeInTest, OnlyComponentsAboveTheTargetFallOnePerStep) {
  host::VirtualHostOptions o;
  o.consoleToStdout = false;
  host::VirtualHost h(o);
  const host::ScopedHost hostScope(h);
  ResetVga();
  PaletteBlock target = {};
  // Starting from full white, a component can reach its target just by falling; entry 5 is then
  // set apart to cover the cases below and equal.
  for (int e = 0; e < 256; ++e) SetPaletteEntry(static_cast<uint8_t>(e), 63, 63, 63);
  SetPaletteEntry(5, 63, 10, 40);
  target[15] = 20;  // entry 5: red falls to 20, green stays below, blue sits on its target
  target[16] = 30;
  target[17] = 40;
  target[3 * 9] = 63;
  FadeInWave(target, 10);
  EXPECT_EQ(Vga.dac[5][0], 53);
  EXPECT_EQ(Vga.dac[5][1], 10);
  EXPECT_EQ(Vga.dac[5][2], 40);
  EXPECT_EQ(Vga.dac[0][0], 53);
  // Together with the first call this makes 64 steps, one more than the 63 the longest fall needs,
  // so it also shows that a component stops at its target.
  FadeInWave(target, 54);
  EXPECT_EQ(Vga.dac[5][0], 20);
  EXPECT_EQ(Vga.dac[5][1], 10);
  EXPECT_EQ(Vga.dac[5][2], 40);
  EXPECT_EQ(Vga.dac[0][0], 0) << "63 steps take 63 to 0";
  EXPECT_EQ(Vga.dac[9][0], 63);
  EXPECT_EQ(Vga.dac[9][1], 0);
}

// ---- The whole effect on the virtual host -------------------------------------------

struct FrameRecord {
  TimeOfDay time;
  int16_t transition;
};

class RecordingHost : public host::VirtualHost {
 public:
  explicit RecordingHost(host::VirtualHostOptions o) : VirtualHost(std::move(o)) {}
  // Takes its records before handing on to the base class, so the time and screen are those at the
  // moment the effect reports the frame.
  void ChargeFrameWork() override {
    frames.push_back({ReadTimeOfDay(), TransitionStep});
    if (frames.size() == 1) {
      firstScreen.assign(Vga.planes[0], Vga.planes[0] + 64000);
      firstDac.assign(&Vga.dac[0][0], &Vga.dac[0][0] + 768);
    }
    if (frames.size() == snapshotFrame) {
      screen.assign(Vga.planes[0], Vga.planes[0] + 64000);
      xs.assign(WaveX.Data(), WaveX.Data() + 1353);
      colours.assign(WaveColour.Data(), WaveColour.Data() + 1353);
    }
    VirtualHost::ChargeFrameWork();
  }
  // Answers success without playing anything, which keeps the run independent of a module file's
  // contents.
  int MusicStart(const std::string& path, unsigned rate) override {
    started.push_back(path);
    EXPECT_EQ(rate, 8000u);
    return 0;
  }

  std::vector<FrameRecord> frames;
  std::vector<uint8_t> firstScreen, firstDac;
  // Compared with a count that is at least 1, so 0 means no snapshot.
  size_t snapshotFrame = 0;
  std::vector<uint8_t> screen;
  std::vector<int16_t> xs;
  std::vector<uint8_t> colours;
  std::vector<std::string> started;
};

class WaveRunTest : public ::testing::Test {
 protected:
  WaveRunTest() {
    testing_support::WriteBlankDataSet();
    std::vector<uint8_t> gfx(layout::kGfxSize, 0);
    // Bitmap: every byte of strip s is 100 + s.
    for (int s = 0; s < 41; ++s) {
      for (int c = 0; c < 201; ++c)
        gfx[static_cast<size_t>(layout::kWaveBitmap + 201 * s + c)] = static_cast<uint8_t>(100 + s);
    }
    // Target palette.
    for (int e = 0; e < 256; ++e) {
      gfx[static_cast<size_t>(layout::kWavePalette + 3 * e)] = static_cast<uint8_t>(e % 64);
      gfx[static_cast<size_t>(layout::kWavePalette + 3 * e + 1)] = static_cast<uint8_t>((3 * e) % 64);
      gfx[static_cast<size_t>(layout::kWavePalette + 3 * e + 2)] = static_cast<uint8_t>(63 - e % 64);
    }
    // Picture: 100 runs of 63 pixels of colour 7 (rows 0 to 19), then literal 0s; a white palette.
    const size_t p = layout::kWavePicture;
    gfx[p] = 0x0A;
    gfx[p + 1] = 5;
    gfx[p + 2] = 1;
    gfx[p + 3] = 8;
    gfx[p + 65] = 1;
    for (size_t r = 0; r < 100; ++r) {
      // 0xFF is a run byte whose low six bits give 63 pixels. The 100 runs make 6300 pixels,
      // filling rows 0 to 18 and row 19 up to x 219.
      gfx[p + 128 + 2 * r] = 0xFF;
      gfx[p + 128 + 2 * r + 1] = 7;
    }
    const size_t trailer = layout::kWavePictureEnd - 769;
    gfx[trailer] = 12;
    for (size_t b = 1; b < 769; ++b) gfx[trailer + b] = 255;
    testing_support::WriteFile(layout::kGfxName, gfx);
  }
  // The buffers are released here too because a run ended by a key leaves them allocated.
  void TearDown() override {
    FastMachine = false;
    MusicEnabled = false;
    TransitionStep = 0;
    ReleaseWaveBuffers();
  }

  static host::VirtualHostOptions Options(std::vector<host::TimedKey> keys = {}) {
    return testing_support::QuietOptions(std::move(keys));
  }
  // The host goes in first, since the clock and video calls that follow work against it. The time
  // of day is set after the clock reset, so the run begins at the chosen moment.
  static void Start(RecordingHost& h, bool fast, bool music, TimeOfDay at) {
    host::SetHost(&h);
    ResetVga();
    ClockInit();
    InitMode13();
    ClockReset();
    SetTimeOfDay(at);
    FastMachine = fast;
    MusicEnabled = music;
  }

  testing_support::TempDir dir_;
};

TEST_F(WaveRunTest, FadesInStreamsTheBitmapWipesFrom033AndReleases) {
  RecordingHost h(Options());
  // Late enough for most dots to have respawned, and well before the wipe.
  h.snapshotFrame = 600;
  Start(h, true, true, {0, 0, 0, 0});
  RunDotPictureWave();
  EXPECT_EQ(h.started, (std::vector<std::string>{"preview2.sfx"}));
  // Set-up ends on the target palette, the picture in place and pixel (0, 0) cleared.
  ASSERT_FALSE(h.frames.empty());
  for (int e = 0; e < 256; ++e) {
    ASSERT_EQ(h.firstDac[static_cast<size_t>(3 * e)], e % 64) << e;
    ASSERT_EQ(h.firstDac[static_cast<size_t>(3 * e + 1)], (3 * e) % 64) << e;
    ASSERT_EQ(h.firstDac[static_cast<size_t>(3 * e + 2)], 63 - e % 64) << e;
  }
  EXPECT_EQ(h.firstScreen[0], 0);
  EXPECT_EQ(h.firstScreen[5], 7);
  EXPECT_EQ(h.firstScreen[320 * 19 + 200], 7);
  // The carpet: respawned dots wear the strip of their row.
  ASSERT_EQ(h.colours.size(), 1353u);
  int respawned = 0;
  for (size_t k = 0; k < h.colours.size(); ++k) {
    // Still the grid's starting colour, so this dot has not respawned; the bitmap built above
    // holds only values from 100 up.
    if (h.colours[k] == 16) continue;
    ++respawned;
    const int row = (92 - h.xs[k]) / 6;
    // The row is recovered from x and its strip is 32 - row: x 86 is row 1, strip 31, colour 131.
    ASSERT_EQ(h.colours[k], 100 + 32 - row) << k;
  }
  EXPECT_GT(respawned, 1000);
  int carpet = 0;
  // Counts the lower half of the screen for colours 100 to 132, the strips that 33 rows can reach.
  for (size_t o = 320 * 100; o < 64000; ++o) carpet += h.screen[o] >= 100 && h.screen[o] <= 132;
  EXPECT_GT(carpet, 500);
  // The wipe: 54 frames from the first frame at or after 0:33.00.
  size_t firstWipe = 0;
  while (firstWipe < h.frames.size() && h.frames[firstWipe].transition == 0) ++firstWipe;
  ASSERT_LT(firstWipe, h.frames.size());
  EXPECT_EQ(h.frames.size() - firstWipe, 54u);
  EXPECT_EQ(h.frames[firstWipe].time.seconds, 33);
  EXPECT_EQ(h.frames[firstWipe - 1].time.seconds, 32);
  EXPECT_EQ(h.frames.back().transition, 162);
  EXPECT_EQ(TransitionStep, 162);
  EXPECT_FALSE(AnyWaveBufferAllocated());
  // Rows 1 to 75 must end empty, which covers the picture and any dot drawn there.
  for (int o = 320; o < 320 * 76; ++o) ASSERT_EQ(Vga.planes[0][o], 0) << o;
}

TEST_F(WaveRunTest, WithoutMusicNothingStartsAndAnUnpacedMachineStillEnds) {
  RecordingHost h(Options());
  // Starting at second 32 leaves a short stretch before the wipe, so more than its 54 frames must
  // be recorded.
  Start(h, false, false, {0, 0, 32, 0});
  RunDotPictureWave();
  EXPECT_TRUE(h.started.empty());
  EXPECT_EQ(TransitionStep, 162);
  EXPECT_GT(h.frames.size(), 54u);
  EXPECT_FALSE(AnyWaveBufferAllocated());
}

TEST_F(WaveRunTest, AKeyEndsTheShowAfterTheFirstFrame) {
  // The key is down before set-up ends; it is seen at the first frame's poll.
  RecordingHost h(Options({testing_support::WindowKey(0.1, 27, 1)}));
  Start(h, true, false, {0, 0, 0, 0});
  EXPECT_THROW(RunDotPictureWave(), ProgramEnd);
  EXPECT_EQ(h.frames.size(), 1u);
  EXPECT_TRUE(AnyWaveBufferAllocated()) << "a key leaves the buffers to the end of the program";
}

}  // namespace
