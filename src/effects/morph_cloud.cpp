#include "effects/morph_cloud.h"

#include "driver/demo.h"
#include "effects/dot_arith.h"
#include "effects/morph_rotate.h"
#include "music/player.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/vga.h"
#include "resources/point_data.h"
#include "runtime/globals.h"

HeapArray<int16_t, 1, 512> ScreenX;
HeapArray<uint16_t, 1, 512> ScreenRow;
HeapArray<TrailSlots, 1, 512> TrailStore;

namespace {

// The shared TransitionStep is here the vertical offset of the slide-in:
// 170 lines below its rest at first, then 3 lines less a frame.
int16_t& SlideOffset = TransitionStep;

constexpr int16_t kSlideStart = 170;
constexpr int16_t kViewDistance = 370;
constexpr int16_t kZoomPerFrame = 7;
constexpr int16_t kZoomEnd = -400;

// A parked point needs no special case later: its offset adds up to 64000, so drawing and erasing
// it happen outside the displayed frame.
void ParkPoint(int m) {
  ScreenX[m] = 0;
  ScreenRow[m] = kParkedOffset;
}

// Pulls one coordinate a unit towards its target.
int16_t MorphStep(int16_t v, int16_t target) {
  // One unit per frame means at most 200 units per shape; a point farther away turns towards the
  // next shape before arriving.
  if (v > target) --v;
  if (v < target) ++v;
  return v;
}

}  // namespace

void InitMorphCloud(MorphCloudState& s) {
  ClearAllPages();
  ScreenX.Allocate();
  ScreenRow.Allocate();
  TrailStore.Allocate();
  s.AngleX = s.AngleY = s.AngleZ = 0;
  s.MorphShape = 1;
  s.CycleColour = 1;
  SlideOffset = kSlideStart;
  s.ZoomShift = 0;
  s.FadeStep = 0;
}

void ProjectPoint(MorphCloudState& s, int m) {
  const RotatedPoint r =
      RotatePoint(PointX[m], PointY[m], PointZ[m], SinTable[s.AngleX], SinTable[s.AngleY], SinTable[s.AngleZ],
                  CosTable[s.AngleX], CosTable[s.AngleY], CosTable[s.AngleZ]);
  // The original kept the rotated x and y in ScreenX and ScreenRow until the
  // projection overwrote them; every path below writes both, so they are
  // locals here.
  const int16_t d = Wrap16(r.Z + s.ZoomShift + kViewDistance);
  if (d <= 0) {
    ParkPoint(m);
    return;
  }
  // The products are 16-bit: coordinates beyond +-102 wrap, so the point data keeps inside that.
  const int16_t px = static_cast<int16_t>(Product16(320, r.X));
  const int16_t py = static_cast<int16_t>(Product16(320, r.Y));
  const int16_t sx = Wrap16(px / d + 160);
  const int16_t sy = Wrap16(py / d + SlideOffset + 100);
  if (sx > 1 && sx < 320 && sy > 1 && sy < 200) {
    ScreenX[m] = sx;
    ScreenRow[m] = static_cast<uint16_t>(320 * sy);
  } else {
    ParkPoint(m);
  }
}

void FreeMorphCloud() {
  ScreenX.Release();
  ScreenRow.Release();
  PointX.Release();
  PointY.Release();
  PointZ.Release();
  ShapeX.Release();
  ShapeY.Release();
  ShapeZ.Release();
  SinTable.Release();
  CosTable.Release();
  TrailStore.Release();
}

void AdvanceMorphShape(MorphCloudState& s) {
  ++s.MorphShape;
  if (s.MorphShape > 4) s.MorphShape = 1;
}

void StepSlideAndAngles(MorphCloudState& s) {
  // 170 is no multiple of 3: the slide stops at -1, so the cloud rests on line 99.
  if (SlideOffset > 0) SlideOffset = static_cast<int16_t>(SlideOffset - 3);
  s.AngleX = static_cast<int16_t>(s.AngleX + 2);
  s.AngleY = static_cast<int16_t>(s.AngleY + 2);
  s.AngleZ = static_cast<int16_t>(s.AngleZ + 2);
  if (s.AngleX > 360) s.AngleX = static_cast<int16_t>(s.AngleX - 360);
  if (s.AngleY > 360) s.AngleY = static_cast<int16_t>(s.AngleY - 360);
  if (s.AngleZ > 360) s.AngleZ = static_cast<int16_t>(s.AngleZ - 360);
}

void CycleMorphPalette(MorphCloudState& s) {
  const int start = s.CycleColour;
  for (int l = 1; l <= kTrailLength; ++l) {
    // Walks the nine entries from start, wrapping 9 to 1: with start 9, l = 1 sets entry 9 and l =
    // 2 sets entry 1.
    const uint8_t e = static_cast<uint8_t>((start + l - 2) % kTrailLength + 1);
    if (l == 1) {
      SetPaletteEntry(e, 40, 40, 60);
    } else {
      SetPaletteEntry(e, 0, 0, static_cast<uint8_t>(5 * l));
    }
  }
  // Points are drawn with this advanced entry, which is still dim blue 10. The next frame makes it
  // the bright head, after which it falls from 45 by 5 a frame to 15, and then the pixel is
  // erased.
  s.CycleColour = static_cast<uint8_t>(start % kTrailLength + 1);
}

void MovePoint(MorphCloudState& s, int m) {
  TrailSlots& trail = TrailStore[m];
  // The store starts at 0: the first nine erases hit pixel 0, which the cleared screen already shows.
  StoreLinear(trail[1], 0);
  PointX[m] = MorphStep(PointX[m], ShapeX[m][s.MorphShape]);
  PointY[m] = MorphStep(PointY[m], ShapeY[m][s.MorphShape]);
  PointZ[m] = MorphStep(PointZ[m], ShapeZ[m][s.MorphShape]);
  ProjectPoint(s, m);
  // The oldest offset drops out here, so it must have been erased beforehand.
  for (int i = 1; i < kTrailLength; ++i) trail[i] = trail[i + 1];
  trail[kTrailLength] = static_cast<uint16_t>(ScreenRow[m] + static_cast<uint16_t>(ScreenX[m]));
  StoreLinear(trail[kTrailLength], s.CycleColour);
}

void MoveAllPoints(MorphCloudState& s) {
  for (int m = 1; m <= kCloudPoints; ++m) MovePoint(s, m);
}

bool RunMorphFrame(MorphCloudState& s) {
  StepSlideAndAngles(s);
  CycleMorphPalette(s);
  if (FastMachine) WaitRetraceEnd();
  MoveAllPoints(s);
  if (KeyAbortPressed()) ExitDemo();
  if (ClockReached(1, 12, 0)) {
    s.ZoomShift = static_cast<int16_t>(s.ZoomShift - kZoomPerFrame);
    const uint8_t volume = static_cast<uint8_t>(kFullVolume - s.FadeStep);
    SetMusicVolume(volume, volume, volume, volume);
    ++s.FadeStep;
    if (s.ZoomShift < kZoomEnd) {
      FreeMorphCloud();
      StopMusic();
      return true;
    }
  }
  return false;
}

void RunMorphCloud() {
  MorphCloudState s;
  InitMorphCloud(s);
  for (;;) {
    AdvanceMorphShape(s);
    for (s.ShapeFrames = 1; s.ShapeFrames <= kShapeFrames; ++s.ShapeFrames) {
      if (RunMorphFrame(s)) return;
    }
  }
}
