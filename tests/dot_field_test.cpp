/*
 * Checks the dot field at two levels. The direct tests plant dots in the global arrays, call the
 * projection, colour, move, phase and fade routines themselves, and read back the arrays,
 * Vga.planes[0] and the palette. The run tests write a graphics file, set the clock near a cue and
 * let RunDotField play on a virtual host that records frames and volumes. In both, a moving dot
 * clears the pixel at its stored offset, comes 3 nearer, is projected, and is then drawn or sent
 * back to kRespawnDepth. The arrays are global, so they must be allocated before use and released
 * after each test.
 */
#include "effects/dot_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "host/virtual/virtual_host.h"
#include "platform/clock.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "resources/point_data.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "test_support.h"

namespace {

void AllocateDots() {
  DotX.Allocate();
  DotY.Allocate();
  DotDepth.Allocate();
  DotOffset.Allocate();
  SwayTable.Allocate();
}

// True as soon as one array is still held, so a false answer proves that all five were freed,
// while a true one does not prove that all are there.
bool DotsAllocated() {
  return DotX.Allocated() || DotY.Allocated() || DotDepth.Allocated() || DotOffset.Allocated() ||
         SwayTable.Allocated();
}

void ReleaseDots() {
  DotX.Release();
  DotY.Release();
  DotDepth.Release();
  DotOffset.Release();
  SwayTable.Release();
}

// Calls the dot routines with no run around them, so the constructor sets the linear mode by hand.
// TearDown frees the arrays even when an ASSERT ends a test early, and the next test starts from a
// new allocation.
class DotFieldFixture : public ::testing::Test {
 protected:
  DotFieldFixture() {
    ResetVga();
    Vga.mode = VideoMode::LinearMode;
    AllocateDots();
  }
  void TearDown() override { ReleaseDots(); }

  // Dot i at the given numerators and depth.
  static void Place(int i, int16_t x, int16_t y, int16_t depth) {
    // DotOffset is left as it was: a following MoveDot clears whatever offset the dot had before.
    // Tests that care about that clear set the offset themselves.
    DotX[i] = x;
    DotY[i] = y;
    DotDepth[i] = depth;
  }

  // New for each test but shared by all rows of a table, so sway phases set in a test stay in
  // force until it changes them.
  DotFieldState s_;
};

// ---- Projection and colour ----------------------------------------------------------

struct ProjectCase {
  const char* what;
  int16_t x, y, depth;
  int16_t screenX, screenY;
  // 320 * screenY + screenX cut to its low 16 bits. It is expected even when the dot is
  // off-screen, because the next move clears at this offset.
  uint16_t offset;
  // What ProjectDot returns. When false, the coordinates are still written, with the quotient left
  // at -32768: -32768 + 160 gives the -32608 in the table.
  bool representable;
};

const ProjectCase kProjectCases[] = {
    {"depth 1 divides by one", 50, -20, 1, 210, 80, 320 * 80 + 210, true},
    {"depth -1 negates", 50, -20, -1, 110, 120, 320 * 120 + 110, true},
    // -7 / 2 = -3.5: truncation gives -3 (157); rounding down would give -4 (156).
    {"division truncates towards zero", -7, -7, 2, 157, 97, 320 * 97 + 157, true},
    {"positive quotient truncates", 7, 7, 2, 163, 103, 320 * 103 + 163, true},
    {"negative depth, negative numerator", -600, 300, -3, 360, 0, 360, true},
    // Line -1, column 5: -315 wraps to 65221.
    {"offset wraps below the window", -155, -101, 1, 5, -1, 65221, true},
    // Line 204 is past the displayed part but inside the window; line 205 wraps to the top.
    {"offset past the frame", 0, 104, 1, 160, 204, 320 * 204 + 160, true},
    {"offset wraps above the window", 0, 105, 1, 160, 205, 224, true},
    // 32767 + 160 wraps to -32609; 320 * -32609 - 32609 keeps its low 16 bits.
    {"screen x wraps at 16 bits", 32767, 0, 1, -32609, 100, static_cast<uint16_t>(32000 - 32609), true},
    // -32768 / -1 has no 16-bit quotient.
    {"unrepresentable quotient", -32768, 0, -1, -32608, 100, static_cast<uint16_t>(32000 - 32608), false},
    {"the other numerator may overflow too", 0, -32768, -1, 160, -32668,
     static_cast<uint16_t>(320 * -32668 + 160), false},
    {"-32768 / 1 is representable", -32768, 0, 1, -32608, 100, static_cast<uint16_t>(32000 - 32608), true},
};

// The rows are worked out as 160 + x / depth and 100 + y / depth, which holds only while the sway
// added to each is zero. For -600, 300 at depth -3 that is 160 + 200 = 360 and 100 - 100 = 0.
TEST_F(DotFieldFixture, ProjectionDividesTruncatingAndWrapsTheOffset) {
  for (const ProjectCase& c : kProjectCases) {
    Place(9, c.x, c.y, c.depth);
    EXPECT_EQ(ProjectDot(s_, 9), c.representable) << c.what;
    EXPECT_EQ(s_.ScreenX, c.screenX) << c.what;
    EXPECT_EQ(s_.ScreenY, c.screenY) << c.what;
    EXPECT_EQ(DotOffset[9], c.offset) << c.what;
  }
}

// The two phases pick different entries for the two axes. The planted 99 would push either
// coordinate far off if a phase were left out or if depth alone were the index.
TEST_F(DotFieldFixture, SwayIsLookedUpAtDepthPlusEachPhase) {
  SwayTable[100 + 7] = 11;   // depth + SwayY: vertical
  SwayTable[100 + 30] = -9;  // depth + SwayX: horizontal
  SwayTable[100] = 99;       // depth alone: must not be used
  s_.SwayX = 30;
  s_.SwayY = 7;
  Place(1, 1000, 2000, 100);
  ProjectDot(s_, 1);
  EXPECT_EQ(s_.ScreenX, 160 + 10 - 9);
  EXPECT_EQ(s_.ScreenY, 100 + 20 + 11);
}

// The table runs from -300 to 2300, and an index beyond either end takes the entry at that end.
// Numerators of 0 leave just the centre plus the sway: 160 + 5 and 100 + 5, then 160 - 4 and 100 -
// 4.
TEST_F(DotFieldFixture, SwayLookupsStayInsideTheTable) {
  SwayTable[-300] = 5;
  SwayTable[2300] = -4;
  s_.SwayX = 0;
  s_.SwayY = 0;
  Place(1, 0, 0, -1000);  // index -1000: the first entry
  ProjectDot(s_, 1);
  EXPECT_EQ(s_.ScreenX, 165);
  EXPECT_EQ(s_.ScreenY, 105);
  s_.SwayX = 1002;
  s_.SwayY = 1002;
  Place(1, 0, 0, 1400);  // index 2402: the last entry
  ProjectDot(s_, 1);
  EXPECT_EQ(s_.ScreenX, 156);
  EXPECT_EQ(s_.ScreenY, 96);
}

// The rows fit 170 - depth / 2 with the division truncating towards zero: 297 / 2 = 148 gives 22,
// and -3 / 2 = -1 gives 171. Far dots go below zero and only the low byte reaches the screen, so
// -480 + 512 shows as 32.
TEST(DotColourTest, NearerDotsTakeHigherColoursInTheLowEightBits) {
  struct Case {
    int16_t depth;
    int16_t colour;
  };
  const Case cases[] = {{300, 20}, {297, 22}, {1, 170},  {2, 169},    {-1, 170},
                        {-3, 171}, {340, 0},  {342, -1}, {1301, -480}};
  for (const Case& c : cases) {
    EXPECT_EQ(DotColour(c.depth), c.colour) << c.depth;
  }
  EXPECT_EQ(static_cast<uint8_t>(DotColour(342)), 255);
  EXPECT_EQ(static_cast<uint8_t>(DotColour(1301)), 32);
}

// ---- One dot per frame: step, screen edges, send-back ------------------------------

TEST_F(DotFieldFixture, DepthThreeStepsToMinusOneNotZero) {
  // 3 - 3 would be a division by zero, so the step skips to -1. The dot is then mirrored through
  // the centre: 160 - 10 = 150 and 100 - 20 = 80.
  Place(1, 10, 20, 3);
  MoveDot(s_, 1);
  EXPECT_EQ(DotDepth[1], -1);
  EXPECT_EQ(s_.ScreenX, 150);
  EXPECT_EQ(s_.ScreenY, 80);
  EXPECT_EQ(Vga.planes[0][320 * 80 + 150], 170);
}

struct EdgeCase {
  const char* what;
  int16_t screenX, screenY;  // where a depth-1 projection puts the dot
  bool drawn;
};

const EdgeCase kEdgeCases[] = {
    {"column 0", 0, 100, false},     {"column 1", 1, 100, true},      {"column 319", 319, 100, true},
    {"column 320", 320, 100, false}, {"line 0", 160, 0, false},       {"line 1", 160, 1, true},
    {"line 199", 160, 199, true},    {"line 200", 160, 200, false},   {"bottom right corner", 319, 199, true},
    {"far left", -500, 100, false},  {"far above", 160, -300, false},
};

TEST_F(DotFieldFixture, ScreenEdgesAndTheSendBack) {
  for (const EdgeCase& c : kEdgeCases) {
    ResetVga();
    // Depth 4 steps to 1, so the numerators are plain distances from the centre (160, 100) and
    // each row lands exactly where it says.
    Place(1, static_cast<int16_t>(c.screenX - 160), static_cast<int16_t>(c.screenY - 100), 4);
    DotOffset[1] = 5;
    Vga.planes[0][5] = 77;
    MoveDot(s_, 1);
    const uint16_t offset = static_cast<uint16_t>(320 * c.screenY + c.screenX);
    EXPECT_EQ(DotOffset[1], offset) << c.what << ": the offset is kept even off-screen";
    EXPECT_EQ(Vga.planes[0][5], 0) << c.what << ": the old pixel is cleared";
    if (c.drawn) {
      EXPECT_EQ(DotDepth[1], 1) << c.what;
      EXPECT_EQ(Vga.planes[0][offset], 170) << c.what;
    } else {
      EXPECT_EQ(DotDepth[1], kRespawnDepth) << c.what;
      int lit = 0;
      // Looks through the whole 64 KB window and not just the 64000 displayed bytes, since a
      // wrapped offset could put a stray pixel anywhere in it.
      for (int o = 0; o < 65536; ++o) lit += Vga.planes[0][o] != 0;
      EXPECT_EQ(lit, 0) << c.what << ": nothing is drawn";
    }
  }
  EXPECT_EQ(static_cast<uint16_t>(320 * 199 + 319), 63999);
}

TEST_F(DotFieldFixture, ASentBackDotComesInAt297AndClearsItsWrappedOffset) {
  Place(1, 0, 150, 4);  // line 250: off-screen, offset 80160 - 65536 = 14624
  MoveDot(s_, 1);
  EXPECT_EQ(DotDepth[1], 300);
  EXPECT_EQ(DotOffset[1], 14624);
  Vga.planes[0][14624] = 33;  // another dot's pixel there
  DotX[1] = 297 * 10;
  DotY[1] = 297 * 5;
  // 300 steps to 297 before the projection, which is why the numerators are multiples of 297: they
  // give exactly 160 + 10 and 100 + 5. The colour is 170 - 148 = 22.
  MoveDot(s_, 1);
  EXPECT_EQ(Vga.planes[0][14624], 0);
  EXPECT_EQ(DotDepth[1], 297);
  EXPECT_EQ(Vga.planes[0][320 * 105 + 170], 22);
}

TEST_F(DotFieldFixture, AnOffScreenClearCanHitTheUndisplayedOffsets) {
  Place(1, 0, 104, 4);  // line 204: 65440, between 64000 and 65535
  MoveDot(s_, 1);
  EXPECT_EQ(DotOffset[1], 65440);
  Vga.planes[0][65440] = 9;
  MoveDot(s_, 1);
  EXPECT_EQ(Vga.planes[0][65440], 0);
}

TEST_F(DotFieldFixture, TheUnrepresentableQuotientIsOffScreen) {
  // Depth 2 steps to -1; -32768 / -1 would be 32768.
  Place(1, -32768, 0, 2);
  MoveDot(s_, 1);
  EXPECT_EQ(DotDepth[1], kRespawnDepth);
}

TEST_F(DotFieldFixture, ALaterDotsClearErasesAnEarlierDotsNewPixel) {
  // Dot 1 draws at (170, 100); dot 2's previous pixel was there and is cleared after.
  for (int i = 3; i <= kFieldDots; ++i) Place(i, 0, 30000, 4);  // off-screen: nothing drawn
  Place(1, 10, 0, 4);
  Place(2, -10, 0, 4);
  // Each dot's old pixel is the other one's new place. Dot 1 clears 150 and draws at 170, then dot
  // 2 clears 170 and draws at 150. Clearing all dots first and drawing afterwards would leave both
  // lit and fail here.
  DotOffset[1] = 32000 + 150;
  DotOffset[2] = 32000 + 170;
  MoveAllDots(s_);
  EXPECT_EQ(Vga.planes[0][32000 + 170], 0);
  EXPECT_EQ(Vga.planes[0][32000 + 150], 170);
}

// ---- Phases ------------------------------------------------------------------------

TEST(DotPhaseTest, SwayXBouncesWithPeriod668AndSwayYWith1000) {
  std::vector<int16_t> x, y;
  for (int v = 3; v <= 1002; v += 3) x.push_back(static_cast<int16_t>(v));
  for (int v = 999; v >= 0; v -= 3) x.push_back(static_cast<int16_t>(v));
  for (int v = 2; v <= 1002; v += 2) y.push_back(static_cast<int16_t>(v));
  for (int v = 1000; v >= 4; v -= 2) y.push_back(static_cast<int16_t>(v));
  ASSERT_EQ(x.size(), 668u);
  ASSERT_EQ(y.size(), 1000u);
  DotFieldState s;
  for (int f = 0; f < 3000; ++f) {
    StepSwayPhases(s);
    ASSERT_EQ(s.SwayX, x[static_cast<size_t>(f) % x.size()]) << "frame " << f + 1;
    ASSERT_EQ(s.SwayY, y[static_cast<size_t>(f) % y.size()]) << "frame " << f + 1;
  }
}

// ---- Fade --------------------------------------------------------------------------

TEST(DotFadeTest, ComponentsFallByOneToAFloorOfOneAndEntryZeroIsLeftAlone) {
  ResetVga();
  host::VirtualHostOptions o;
  o.consoleToStdout = false;
  host::VirtualHost h(o);
  const host::ScopedHost hostScope(h);
  SetPaletteEntry(0, 10, 20, 30);
  SetPaletteEntry(1, 0, 1, 2);
  SetPaletteEntry(2, 63, 40, 33);
  SetPaletteEntry(255, 5, 0, 63);
  DotFieldState s;
  FadeDotField(s);
  EXPECT_EQ(s.FieldVolume, 150);
  auto dac = [](int e) { return std::vector<int>{Vga.dac[e][0], Vga.dac[e][1], Vga.dac[e][2]}; };
  EXPECT_EQ(dac(0), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(dac(1), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(dac(2), (std::vector<int>{62, 39, 32}));
  EXPECT_EQ(dac(255), (std::vector<int>{4, 1, 62}));
  for (int f = 2; f <= 31; ++f) FadeDotField(s);
  EXPECT_EQ(s.FieldVolume, 0);
  EXPECT_EQ(dac(0), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(dac(2), (std::vector<int>{32, 9, 2}));
  EXPECT_EQ(dac(255), (std::vector<int>{1, 1, 32}));
}

// ---- The whole effect on the virtual host -------------------------------------------

struct FrameRecord {
  TimeOfDay time;
  uint8_t dac1red;
};

// Notes what the effect does as it runs. The length of frames serves as the frame counter, and
// volume changes are stamped with it so that they can be matched to frames later.
class RecordingHost : public host::VirtualHost {
 public:
  explicit RecordingHost(host::VirtualHostOptions o) : VirtualHost(std::move(o)) {}
  void ChargeFrameWork() override {
    // Recorded before the base class call, so time and screen are those before its work for the
    // frame. The push also comes before the snapshot test, which makes frame numbers start at 1
    // and a snapshotFrame of 0 take no snapshot.
    frames.push_back({ReadTimeOfDay(), Vga.dac[1][0]});
    if (frames.size() == snapshotFrame) {
      screen.assign(Vga.planes[0], Vga.planes[0] + 64000);
      for (int i = 1; i <= kFieldDots; ++i) {
        depths.push_back(DotDepth[i]);
        offsets.push_back(DotOffset[i]);
      }
    }
    VirtualHost::ChargeFrameWork();
  }
  void MusicVolume(const uint8_t v[4]) override {
    // All four values have to agree, because only the first is kept.
    EXPECT_TRUE(v[0] == v[1] && v[1] == v[2] && v[2] == v[3]);
    volumes.push_back(v[0]);
    volumeAtFrame.push_back(frames.size());
    volumeTime.push_back(ReadTimeOfDay());
  }
  void MusicStop() override {
    ++stops;
    stopAtFrame = frames.size();
  }

  std::vector<FrameRecord> frames;
  size_t snapshotFrame = 0;  // screen and dots as this frame's key poll sees them
  std::vector<uint8_t> screen;
  std::vector<int16_t> depths;
  std::vector<uint16_t> offsets;
  std::vector<int> volumes;
  std::vector<size_t> volumeAtFrame;
  std::vector<TimeOfDay> volumeTime;
  int stops = 0;
  size_t stopAtFrame = 0;
};

// Plays the effect from start to end. dir_ is a member, so it exists before the constructor body
// writes the graphics file, whose palette gives entry e the colour (e % 64, 63, 0).
class DotFieldRunTest : public ::testing::Test {
 protected:
  DotFieldRunTest() {
    std::vector<uint8_t> gfx(layout::kGfxSize, 0);
    for (int e = 0; e < 256; ++e) {
      gfx[static_cast<size_t>(layout::kDotFieldPalette + 3 * e)] = static_cast<uint8_t>(e % 64);
      gfx[static_cast<size_t>(layout::kDotFieldPalette + 3 * e + 1)] = 63;
      gfx[static_cast<size_t>(layout::kDotFieldPalette + 3 * e + 2)] = 0;
    }
    testing_support::WriteFile(layout::kGfxName, gfx);
  }
  void TearDown() override {
    // FastMachine is global and would carry over into later tests. The arrays are released here
    // for runs that a key ended; after a full run they are already free and are released once
    // more.
    FastMachine = false;
    ReleaseDots();
  }

  static host::VirtualHostOptions Options(std::vector<host::TimedKey> keys = {}) {
    return testing_support::QuietOptions(std::move(keys));
  }

  // A field of dots spread over the screen at depths 100..1299.
  static void Start(RecordingHost& h, bool fast, TimeOfDay at) {
    // The host is set by plain pointer, so h must live for as long as the effect runs.
    host::SetHost(&h);
    ResetVga();
    ClockInit();
    InitMode13();
    ClockReset();
    SetTimeOfDay(at);
    FastMachine = fast;
    AllocateDots();
    // A fixed seed repeats the same field on every run. The numerators stay within 30000, inside
    // 16 bits, and dividing them by depths of 100 and up puts some dots on the screen and others
    // beyond its edges.
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> depth(100, 1299), x(-1000, 1000), y(-600, 600);
    for (int i = 1; i <= kFieldDots; ++i) {
      DotDepth[i] = static_cast<int16_t>(depth(rng));
      DotX[i] = static_cast<int16_t>(30 * x(rng));
      DotY[i] = static_cast<int16_t>(30 * y(rng));
    }
    for (int k = -300; k <= 2300; ++k) SwayTable[k] = static_cast<int16_t>(k % 7 - 3);
  }

  testing_support::TempDir dir_;
};

TEST_F(DotFieldRunTest, WaitsFor037FadesFrom100For31FramesAndEndsWhite) {
  RecordingHost h(Options());
  Start(h, true, {0, 0, 36, 50});
  RunDotField();
  ASSERT_GT(h.frames.size(), 31u);
  const TimeOfDay first = h.frames.front().time;
  EXPECT_EQ(first.minutes, 0);
  EXPECT_GE(first.seconds, 37);
  ASSERT_EQ(h.volumes.size(), 31u);
  for (size_t k = 0; k < 31; ++k) {
    EXPECT_EQ(h.volumes[k], 155 - 5 * static_cast<int>(k));
    EXPECT_EQ(h.volumeAtFrame[k], h.volumeAtFrame[0] + k) << "one fade step per frame";
  }
  EXPECT_EQ(h.volumeTime[0].minutes, 1);
  EXPECT_EQ(h.volumeTime[0].seconds, 0);
  // volumeAtFrame[0] counts the frames recorded before the first fade step, so index -1 would be
  // the last of them and -2 the one before, which must still lie in minute 0.
  const TimeOfDay beforeFade = h.frames[h.volumeAtFrame[0] - 2].time;
  EXPECT_EQ(beforeFade.minutes, 0);
  EXPECT_EQ(h.frames.size(), h.volumeAtFrame.back()) << "the loop ends with the frame that set volume 5";
  EXPECT_EQ(h.stops, 1);
  // Entry 1 loaded as (1, 63, 0): red floors at 1, green ends 31 lower.
  EXPECT_EQ(Vga.dac[1][0], 1);
  EXPECT_EQ(Vga.dac[1][1], 32);
  EXPECT_EQ(Vga.dac[1][2], 1);
  // The fade leaves entry 0 alone and the file loads it as (0, 63, 0), so white can only come from
  // the end of the run. With every pixel 0, the whole screen then shows it.
  EXPECT_EQ(Vga.dac[0][0], 63);
  EXPECT_EQ(Vga.dac[0][1], 63);
  EXPECT_EQ(Vga.dac[0][2], 63);
  for (int o = 0; o < 64000; ++o) ASSERT_EQ(Vga.planes[0][o], 0) << o;
  EXPECT_FALSE(DotsAllocated());
}

TEST_F(DotFieldRunTest, DotsAreDrawnInTheirDepthColours) {
  // Stop with a key after a few frames and look at the screen.
  RecordingHost h(Options({testing_support::WindowKey(0.3, 27, 1)}));
  h.snapshotFrame = 20;
  Start(h, true, {0, 0, 37, 0});
  EXPECT_THROW(RunDotField(), ProgramEnd);
  // Fails if the key ended the run before frame 20, as no snapshot would have been taken.
  ASSERT_EQ(h.screen.size(), 64000u);
  int lit = 0;
  for (uint8_t v : h.screen) lit += v != 0;
  EXPECT_GT(lit, 1000);
  // Every pixel left on screen is the depth colour of a dot whose latest offset it is: old
  // positions were cleared and dots that left the screen drew nothing.
  std::vector<std::vector<uint8_t>> colourAt(64000);
  for (size_t k = 0; k < h.depths.size(); ++k) {
    // Several dots can share an offset, so all their colours are allowed there. An off-screen dot
    // whose offset wrapped into the picture adds a colour it never drew, which only makes the
    // check milder.
    if (h.offsets[k] < 64000) colourAt[h.offsets[k]].push_back(static_cast<uint8_t>(DotColour(h.depths[k])));
  }
  int stray = 0;
  for (int o = 0; o < 64000; ++o) {
    const uint8_t v = h.screen[static_cast<size_t>(o)];
    // A zero may be an empty pixel or a dot whose colour byte is 0, as at depth 340, so it tells
    // nothing.
    if (v == 0) continue;
    const std::vector<uint8_t>& c = colourAt[static_cast<size_t>(o)];
    stray += std::find(c.begin(), c.end(), v) == c.end();
  }
  EXPECT_EQ(stray, 0);
  EXPECT_TRUE(DotsAllocated()) << "a key leaves the arrays to the end of the program";
  EXPECT_TRUE(h.volumes.empty());
}

// The key comes 0.1 s into a wait of about a second. The wait does not end early for it: one frame
// is still recorded, after second 37, before ProgramEnd is thrown.
TEST_F(DotFieldRunTest, AKeyDuringTheStartWaitIsSeenAfterTheFirstFrame) {
  RecordingHost h(Options({testing_support::WindowKey(0.1, 27, 1)}));
  Start(h, true, {0, 0, 36, 0});
  EXPECT_THROW(RunDotField(), ProgramEnd);
  ASSERT_EQ(h.frames.size(), 1u);
  EXPECT_GE(h.frames[0].time.seconds, 37);
}

TEST_F(DotFieldRunTest, AnUnpacedMachineStillReachesTheFadeAndEnds) {
  RecordingHost h(Options());
  Start(h, false, {0, 0, 59, 90});
  RunDotField();
  // The fade still takes 31 steps, as it counts frames and not time.
  EXPECT_EQ(h.volumes.size(), 31u);
  EXPECT_EQ(h.stops, 1);
  EXPECT_FALSE(DotsAllocated());
  // Unpaced frames are much shorter than a retrace: far more than 7 frames in 0.1 s.
  EXPECT_GT(h.volumeAtFrame[0], 50u);
}

}  // namespace
