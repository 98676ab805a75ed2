#include "effects/morph_cloud.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "effects/morph_rotate.h"
#include "host/virtual/virtual_host.h"
#include "platform/clock.h"
#include "platform/vga.h"
#include "resources/point_data.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "test_support.h"

namespace {

// ---- Rotation ---------------------------------------------------------------

struct RotateCase {
  const char* what;
  int16_t x, y, z, sa, sb, sc, ca, cb, cc;
  int16_t rx, ry, rz;
};

// Worked by hand from the three plane rotations.
const RotateCase kRotateCases[] = {
    {"identity", 10, -20, 30, 0, 0, 0, 256, 256, 256, 10, -20, 30},
    {"quarter turn about x", 5, 7, 11, 256, 0, 0, 0, 256, 256, 5, -11, 7},
    {"quarter turn about y", 3, 4, 5, 0, 256, 0, 256, 0, 256, 5, 4, -3},
    {"quarter turn about z", 3, 4, 5, 0, 0, 256, 256, 256, 0, -4, 3, 5},
    // 255 * 1 = 255 -> 0, but 255 * -1 = -255 -> -1: the shift rounds down, not towards zero.
    {"shift rounds down, positive", 1, 1, 1, 0, 0, 0, 255, 255, 255, 0, 0, 0},
    {"shift rounds down, negative", -1, -1, -1, 0, 0, 0, 255, 255, 255, -1, -1, -1},
    // 256 * 200 = 51200 keeps its low 16 bits: -14336, shifted -56.
    {"product wraps", 0, 200, 0, 0, 0, 0, 256, 256, 256, 0, -56, 0},
    // 256 * 1000 = 256000 = 3 * 65536 + 59392 -> -6144 -> -24.
    {"large product wraps", 1000, 0, 0, 0, 0, 0, 256, 256, 256, -24, 0, 0},
    // 25600 - (-25600) = 51200 wraps to -14336 in the sum itself.
    {"difference wraps", 0, 100, -100, 256, 0, 0, 256, 256, 256, 0, -56, 0},
    // 45 degrees on all axes: z1 = 36200 -> -29336 -> -115; x2 = -2715 -> -11;
    // z2 = -20815 - 18100 = -38915 -> 26621 -> 103; x3 = y3 = -1991 -> -8.
    {"all three axes with wrapping sums", 100, 100, 100, 181, 181, 181, 181, 181, 181, -8, -8, 103},
};

TEST(MorphRotateTest, HandWorkedCases) {
  for (const RotateCase& c : kRotateCases) {
    const RotatedPoint r = RotatePoint(c.x, c.y, c.z, c.sa, c.sb, c.sc, c.ca, c.cb, c.cc);
    EXPECT_EQ(r.X, c.rx) << c.what;
    EXPECT_EQ(r.Y, c.ry) << c.what;
    EXPECT_EQ(r.Z, c.rz) << c.what;
  }
}

// A 16-bit machine modelled with wide integers: reduce modulo 65536 into
// -32768..32767, then divide by 256 rounding down.
int64_t To16(int64_t v) {
  int64_t r = ((v % 65536) + 65536) % 65536;
  return r >= 32768 ? r - 65536 : r;
}
int64_t Shift8(int64_t v) {
  const int64_t w = To16(v);
  return w >= 0 ? w / 256 : -((-w + 255) / 256);
}

TEST(MorphRotateTest, AgreesWithAWideIntegerModelOverTheWholeRange) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> any(-32768, 32767);
  for (int i = 0; i < 20000; ++i) {
    int64_t v[9];
    for (int64_t& e : v) e = any(rng);
    const int64_t x = v[0], y = v[1], z = v[2], sa = v[3], sb = v[4], sc = v[5], ca = v[6], cb = v[7],
                  cc = v[8];
    const int64_t y1 = Shift8(To16(ca * y) - To16(sa * z));
    const int64_t z1 = Shift8(To16(sa * y) + To16(ca * z));
    const int64_t x2 = Shift8(To16(cb * x) + To16(sb * z1));
    const int64_t z2 = Shift8(To16(cb * z1) - To16(sb * x));
    const int64_t x3 = Shift8(To16(cc * x2) - To16(sc * y1));
    const int64_t y3 = Shift8(To16(sc * x2) + To16(cc * y1));
    const RotatedPoint r =
        RotatePoint(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z),
                    static_cast<int16_t>(sa), static_cast<int16_t>(sb), static_cast<int16_t>(sc),
                    static_cast<int16_t>(ca), static_cast<int16_t>(cb), static_cast<int16_t>(cc));
    ASSERT_EQ(r.X, x3) << i;
    ASSERT_EQ(r.Y, y3) << i;
    ASSERT_EQ(r.Z, z2) << i;
  }
}

// ---- Point data fixture ---------------------------------------------------------

void AllocatePointData() {
  PointX.Allocate();
  PointY.Allocate();
  PointZ.Allocate();
  ShapeX.Allocate();
  ShapeY.Allocate();
  ShapeZ.Allocate();
  SinTable.Allocate();
  CosTable.Allocate();
}

// Whole degrees scaled by 256 and rounded, as the data file holds them.
void FillRealTables() {
  for (int a = 0; a <= 360; ++a) {
    const double r = a * 3.14159265358979323846 / 180.0;
    SinTable[a] = static_cast<int16_t>(std::lround(256.0 * std::sin(r)));
    CosTable[a] = static_cast<int16_t>(std::lround(256.0 * std::cos(r)));
  }
}

// Every angle turns nothing: rotated = object coordinates.
void FillIdentityTables() {
  for (int a = 0; a <= 360; ++a) {
    SinTable[a] = 0;
    CosTable[a] = 256;
  }
}

class MorphFixture : public ::testing::Test {
 protected:
  MorphFixture() {
    ResetVga();
    AllocatePointData();
    FillIdentityTables();
    ScreenX.Allocate();
    ScreenRow.Allocate();
    TrailStore.Allocate();
    Vga.mode = VideoMode::LinearMode;
    TransitionStep = 0;
  }
  void TearDown() override { FreeMorphCloud(); }

  // A point that sits still on (x, y, z) whatever the target shape.
  static void PlacePoint(int m, int16_t x, int16_t y, int16_t z) {
    PointX[m] = x;
    PointY[m] = y;
    PointZ[m] = z;
    for (int sh = 1; sh <= 4; ++sh) {
      ShapeX[m][sh] = x;
      ShapeY[m][sh] = y;
      ShapeZ[m][sh] = z;
    }
  }

  MorphCloudState s_;
};

// ---- Projection and parking --------------------------------------------------------

struct ProjectCase {
  const char* what;
  int16_t x, y, zoomShift, transition;
  int16_t screenX;
  uint16_t screenRow;
};

// Object z is 0, so the depth is d = 370 + ZoomShift.
const ProjectCase kProjectCases[] = {
    {"centre", 0, 0, -50, 0, 160, 32000},
    {"line 1 is parked", 0, 0, -50, -99, 0, 64000},
    {"line 2 is shown", 0, 0, -50, -98, 160, 640},
    {"line 199 is shown", 0, 0, -50, 99, 160, 63680},
    {"line 200 is parked", 0, 0, -50, 100, 0, 64000},
    // d = 201: 320 * -100 / 201 = -159.2 -> -159 -> column 1.
    {"column 1 is parked", -100, 0, -169, 0, 0, 64000},
    // d = 202: -158.4 truncates towards zero to -158 -> column 2 (rounding down would park it).
    {"column 2 is shown, division truncates", -100, 0, -168, 0, 2, 32000},
    // d = 201: 32000 / 201 = 159.2 -> column 319; 32320 / 201 = 160.8 -> column 320.
    {"column 319 is shown", 100, 0, -169, 0, 319, 32000},
    {"column 320 is parked", 101, 0, -169, 0, 0, 64000},
    // d = 202, slide 60: -158.4 -> -158 -> line 2 is shown (rounding down would give line 1).
    {"line division truncates", 0, -100, -168, 60, 160, 640},
    {"depth 0 is parked", 0, 0, -370, 0, 0, 64000},
    {"depth 1 is shown", 0, 0, -369, 0, 160, 32000},
    {"negative depth is parked", 0, 0, -400, 0, 0, 64000},
    // 320 * 103 = 32960 keeps its low 16 bits: -32576, / 320 = -101 -> column 59, not 263.
    {"16-bit projection product wraps", 103, 0, -50, 0, 59, 32000},
};

TEST_F(MorphFixture, ProjectionAndParkingEdges) {
  for (const ProjectCase& c : kProjectCases) {
    PlacePoint(7, c.x, c.y, 0);
    s_.ZoomShift = c.zoomShift;
    TransitionStep = c.transition;
    ProjectPoint(s_, 7);
    EXPECT_EQ(ScreenX[7], c.screenX) << c.what;
    EXPECT_EQ(ScreenRow[7], c.screenRow) << c.what;
  }
}

TEST_F(MorphFixture, ProjectionUsesTheTablesAtTheCurrentAngles) {
  // Only angle 90 turns, a quarter turn about each axis in turn:
  // (10, 20, 0) -> x: (10, 0, 20) -> y: (20, 0, -10) -> z: (0, 20, -10).
  SinTable[90] = 256;
  CosTable[90] = 0;
  PlacePoint(1, 10, 20, 0);
  s_.AngleX = s_.AngleY = s_.AngleZ = 90;
  s_.ZoomShift = -40;  // d = -10 + 370 - 40 = 320
  ProjectPoint(s_, 1);
  EXPECT_EQ(ScreenX[1], 160);
  EXPECT_EQ(ScreenRow[1], 320 * 120);
}

// ---- Morph step, trails, drawing ----------------------------------------------

TEST_F(MorphFixture, MorphStepMovesEachCoordinateOneUnitAndStopsOnTheTarget) {
  PlacePoint(3, 5, -5, 0);
  ShapeX[3][2] = 7;   // below target: rises
  ShapeY[3][2] = -7;  // above target: falls
  ShapeZ[3][2] = 0;   // on target: stays
  s_.MorphShape = 2;
  s_.ZoomShift = -50;
  const int16_t expectX[] = {6, 7, 7, 7};
  const int16_t expectY[] = {-6, -7, -7, -7};
  for (int f = 0; f < 4; ++f) {
    MovePoint(s_, 3);
    EXPECT_EQ(PointX[3], expectX[f]) << f;
    EXPECT_EQ(PointY[3], expectY[f]) << f;
    EXPECT_EQ(PointZ[3], 0) << f;
  }
  // Shape 1 was not the target and stays where it was.
  EXPECT_EQ(ShapeX[3][1], 5);
}

TEST_F(MorphFixture, TrailKeepsTheLastNineOffsetsAndErasesTheOldestFirst) {
  // d = 320: column = x + 160, line = y + 100. The point walks right one column per frame.
  PlacePoint(1, 0, 0, 0);
  ShapeX[1][2] = 100;
  s_.MorphShape = 2;
  s_.ZoomShift = -50;
  for (int f = 1; f <= 12; ++f) {
    s_.CycleColour = static_cast<uint8_t>((f - 1) % 9 + 1);
    MovePoint(s_, 1);
    if (f <= 9) {
      // The store starts at 0: the oldest entries still point at offset 0.
      for (int i = 1; i <= 9 - f; ++i) EXPECT_EQ(TrailStore[1][i], 0) << f << " " << i;
    }
  }
  // Frames 4..12 put the point at columns 164..172 of line 100.
  for (int i = 1; i <= 9; ++i) {
    const uint16_t offset = static_cast<uint16_t>(32000 + 163 + i);
    EXPECT_EQ(TrailStore[1][i], offset) << i;
    EXPECT_EQ(Vga.planes[0][offset], (i + 2) % 9 + 1) << i;  // colour of frame i + 3
  }
  for (int col = 161; col <= 163; ++col) EXPECT_EQ(Vga.planes[0][32000 + col], 0) << col;
  EXPECT_EQ(Vga.planes[0][0], 0);
}

TEST_F(MorphFixture, AStillPointKeepsItsPixelBecauseTheEraseComesBeforeTheDraw) {
  PlacePoint(1, 0, 0, 0);
  s_.ZoomShift = -50;
  for (int f = 1; f <= 20; ++f) MovePoint(s_, 1);
  EXPECT_EQ(Vga.planes[0][32160], s_.CycleColour);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(TrailStore[1][i], 32160);
}

TEST_F(MorphFixture, PointsAreMovedInRisingOrder) {
  // Point 2's oldest trail pixel is where point 1 draws now: point 2 erases it
  // afterwards. Point 1's oldest is where point 2 draws: that pixel survives.
  for (int m = 3; m <= kCloudPoints; ++m) PlacePoint(m, 0, 102, 0);  // line 202: parked
  PlacePoint(1, 0, 0, 0);                                            // offset 32160
  PlacePoint(2, 1, 0, 0);                                            // offset 32161
  TrailStore[1][1] = 32161;
  TrailStore[2][1] = 32160;
  s_.ZoomShift = -50;
  s_.CycleColour = 5;
  MoveAllPoints(s_);
  EXPECT_EQ(Vga.planes[0][32160], 0);
  EXPECT_EQ(Vga.planes[0][32161], 5);
}

TEST_F(MorphFixture, ParkedPointsDrawOnlyPastTheFrame) {
  PlacePoint(1, 0, 0, 0);
  s_.ZoomShift = -400;
  for (int f = 1; f <= 12; ++f) MovePoint(s_, 1);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(TrailStore[1][i], 64000);
  for (int o = 0; o < 64000; ++o) ASSERT_EQ(Vga.planes[0][o], 0) << o;
}

// ---- Palette cycle -------------------------------------------------------------

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
Rgb Dac(int e) {
  return {Vga.dac[e][0], Vga.dac[e][1], Vga.dac[e][2]};
}

TEST(MorphPaletteTest, APixelsColourOverTheTenFramesOfItsLife) {
  // In the frame it is drawn, the next (head), then darker and darker blue.
  const Rgb life[9] = {{0, 0, 10}, {40, 40, 60}, {0, 0, 45}, {0, 0, 40}, {0, 0, 35},
                       {0, 0, 30}, {0, 0, 25},   {0, 0, 20}, {0, 0, 15}};
  for (int start = 1; start <= 9; ++start) {
    ResetVga();
    Vga.dac[0][0] = 11;
    Vga.dac[10][2] = 12;
    MorphCloudState s;
    s.CycleColour = static_cast<uint8_t>(start);
    CycleMorphPalette(s);
    const int drawn = s.CycleColour;  // the entry a pixel of this frame f gets
    EXPECT_EQ(drawn, start % 9 + 1);
    EXPECT_EQ(Dac(drawn), life[0]) << start;
    for (int k = 1; k <= 8; ++k) {
      CycleMorphPalette(s);
      EXPECT_EQ(Dac(drawn), life[k]) << start << " f+" << k;
    }
    // Frame f+9: the entry is back at the colour of a fresh pixel, and the
    // pixel itself is erased by then (see the trail tests).
    CycleMorphPalette(s);
    EXPECT_EQ(Dac(drawn), life[0]) << start;
    EXPECT_EQ(s.CycleColour, drawn);
    EXPECT_EQ(Vga.dac[0][0], 11);  // the background is never touched
    EXPECT_EQ(Vga.dac[10][2], 12);
  }
}

TEST(MorphPaletteTest, FirstFrameHeadIsEntryOneAndDrawingUsesEntryTwo) {
  ResetVga();
  MorphCloudState s;
  CycleMorphPalette(s);
  EXPECT_EQ(Dac(1), (Rgb{40, 40, 60}));
  EXPECT_EQ(Dac(2), (Rgb{0, 0, 10}));
  EXPECT_EQ(Dac(9), (Rgb{0, 0, 45}));
  EXPECT_EQ(s.CycleColour, 2);
}

TEST(MorphStepTest, AnglesStepByTwoAndWrapAbove360AndSlideStopsAtMinusOne) {
  MorphCloudState s;
  TransitionStep = 170;
  int16_t expectAngle = 0;
  for (int f = 1; f <= 400; ++f) {
    StepSlideAndAngles(s);
    expectAngle = static_cast<int16_t>(expectAngle + 2 > 360 ? expectAngle + 2 - 360 : expectAngle + 2);
    ASSERT_EQ(s.AngleX, expectAngle) << f;
    ASSERT_EQ(s.AngleY, expectAngle);
    ASSERT_EQ(s.AngleZ, expectAngle);
    ASSERT_EQ(TransitionStep, f <= 57 ? 170 - 3 * f : -1) << f;
  }
  EXPECT_EQ(s.AngleX, 80);  // 800 - 2 * 360
}

// ---- The whole effect on the virtual host -----------------------------------------

struct FrameRecord {
  int16_t x, y, z;  // point 1 after the frame
  int16_t transition;
  Rgb head;  // DAC entry 1
};

// Records each frame at the effect's key poll (once per frame) and the music calls.
class RecordingHost : public host::VirtualHost {
 public:
  explicit RecordingHost(host::VirtualHostOptions o) : VirtualHost(std::move(o)) {}
  void ChargeFrameWork() override {
    frames.push_back({PointX[1], PointY[1], PointZ[1], TransitionStep, Dac(1)});
    VirtualHost::ChargeFrameWork();
  }
  void MusicVolume(const uint8_t v[4]) override {
    EXPECT_TRUE(v[0] == v[1] && v[1] == v[2] && v[2] == v[3]);
    volumes.push_back(v[0]);
    volumeAtFrame.push_back(frames.size());
  }
  void MusicStop() override {
    ++stops;
    stopAtFrame = frames.size();
  }

  std::vector<FrameRecord> frames;
  std::vector<int> volumes;
  std::vector<size_t> volumeAtFrame;
  int stops = 0;
  size_t stopAtFrame = 0;
};

class MorphRunTest : public ::testing::Test {
 protected:
  static host::VirtualHostOptions Options(std::vector<host::TimedKey> keys = {}) {
    return testing_support::QuietOptions(std::move(keys));
  }
  void Start(RecordingHost& h) {
    host::SetHost(&h);
    ResetVga();
    ClockInit();
    InitMode13();
    ClockReset();
    FastMachine = true;
    AllocatePointData();
    FillRealTables();
    // A small cloud on a ring; point 1 walks from the origin to one place per shape.
    for (int m = 1; m <= kCloudPoints; ++m) {
      const int16_t x = static_cast<int16_t>(std::lround(60 * std::cos(m * 0.0123)));
      const int16_t y = static_cast<int16_t>(std::lround(60 * std::sin(m * 0.0123)));
      PointX[m] = x;
      PointY[m] = y;
      PointZ[m] = 0;
      for (int sh = 1; sh <= 4; ++sh) {
        ShapeX[m][sh] = x;
        ShapeY[m][sh] = static_cast<int16_t>(y / sh);
        ShapeZ[m][sh] = static_cast<int16_t>(10 * sh);
      }
    }
    PointX[1] = PointY[1] = PointZ[1] = 0;
    const std::array<std::array<int16_t, 3>, 4> targets = {
        {{0, 0, 0}, {50, 0, 0}, {50, 50, 0}, {50, 50, 50}}};
    for (int sh = 1; sh <= 4; ++sh) {
      ShapeX[1][sh] = targets[sh - 1][0];
      ShapeY[1][sh] = targets[sh - 1][1];
      ShapeZ[1][sh] = targets[sh - 1][2];
    }
  }
  void TearDown() override {
    FastMachine = false;
    if (PointX.Allocated()) FreeMorphCloud();
  }
};

TEST_F(MorphRunTest, SlidesInTargetsShapesTwoThreeFourOneAndEndsOnAKey) {
  // Escape after about 1050 frames ends the show from inside the effect.
  RecordingHost h(Options({testing_support::WindowKey(15.0, 27, 1)}));
  Start(h);
  try {
    RunMorphCloud();
    FAIL() << "the effect returned before its end cue";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  ASSERT_GE(h.frames.size(), 1001u);
  EXPECT_LT(h.frames.size(), 1100u);
  auto at = [&](size_t frame) {
    const FrameRecord& r = h.frames[frame - 1];
    return std::array<int16_t, 3>{r.x, r.y, r.z};
  };
  using P = std::array<int16_t, 3>;
  EXPECT_EQ(at(1), (P{1, 0, 0}));  // the first frame already walks towards shape 2
  EXPECT_EQ(at(200), (P{50, 0, 0}));
  EXPECT_EQ(at(201), (P{50, 1, 0}));  // shape 3
  EXPECT_EQ(at(400), (P{50, 50, 0}));
  EXPECT_EQ(at(401), (P{50, 50, 1}));  // shape 4
  EXPECT_EQ(at(600), (P{50, 50, 50}));
  EXPECT_EQ(at(601), (P{49, 49, 49}));  // shape 1
  EXPECT_EQ(at(800), (P{0, 0, 0}));
  EXPECT_EQ(at(801), (P{1, 0, 0}));  // shape 2 again
  EXPECT_EQ(at(1000), (P{50, 0, 0}));
  for (size_t f = 1; f <= 100; ++f) {
    ASSERT_EQ(h.frames[f - 1].transition, std::max<int>(170 - 3 * static_cast<int>(f), -1)) << f;
  }
  EXPECT_EQ(h.frames[0].head, (Rgb{40, 40, 60}));
  EXPECT_TRUE(h.volumes.empty());
  // A key leaves the arrays to the end of the program.
  EXPECT_TRUE(PointX.Allocated());
  EXPECT_TRUE(ScreenX.Allocated());
  EXPECT_TRUE(TrailStore.Allocated());
}

TEST_F(MorphRunTest, FliesThroughForExactly58CueFramesThenStopsTheMusicAndReleases) {
  RecordingHost h(Options());
  Start(h);
  SetTimeOfDay({0, 1, 11, 50});
  RunMorphCloud();
  ASSERT_EQ(h.volumes.size(), 58u);
  for (size_t i = 0; i < 58; ++i) {
    EXPECT_EQ(h.volumes[i], 155 - static_cast<int>(i));
    EXPECT_EQ(h.volumeAtFrame[i], h.volumeAtFrame[0] + i) << "one volume step per frame";
  }
  EXPECT_GT(h.volumeAtFrame[0], 20u);  // half a second of frames before the cue
  EXPECT_EQ(h.frames.size(), h.volumeAtFrame.back()) << "no frame after the last volume";
  EXPECT_EQ(h.stops, 1);
  EXPECT_EQ(h.stopAtFrame, h.frames.size());
  for (bool allocated :
       {ScreenX.Allocated(), ScreenRow.Allocated(), TrailStore.Allocated(), PointX.Allocated(),
        PointY.Allocated(), PointZ.Allocated(), ShapeX.Allocated(), ShapeY.Allocated(), ShapeZ.Allocated(),
        SinTable.Allocated(), CosTable.Allocated()}) {
    EXPECT_FALSE(allocated);
  }
}

}  // namespace
