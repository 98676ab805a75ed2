// The morphing point cloud: 512 points turning about all three axes while
// they walk towards one of four shapes, each trailing nine fading blue pixels,
// until the cloud flies through the screen at 1:12.00.
#pragma once

#include <cstdint>

#include "resources/heap_array.h"

// The last nine video offsets of one point, oldest (1) to newest (9).
struct TrailSlots {
  uint16_t t[9];
  uint16_t& operator[](int i) { return t[i - 1]; }
  const uint16_t& operator[](int i) const { return t[i - 1]; }
};

// Each point's screen column (0 when parked).
extern HeapArray<int16_t, 1, 512> ScreenX;
// Each point's screen line times 320 (64000 when parked).
extern HeapArray<uint16_t, 1, 512> ScreenRow;
extern HeapArray<TrailSlots, 1, 512> TrailStore;

inline constexpr int kCloudPoints = 512;
inline constexpr int kShapeFrames = 200;
inline constexpr int kTrailLength = 9;
// 320 times line 200: the first offset past the displayed frame.
inline constexpr uint16_t kParkedOffset = 64000;

struct MorphCloudState {
  int16_t AngleX = 0, AngleY = 0, AngleZ = 0;  // degrees, always equal
  int16_t MorphShape = 1;                      // target shape 1..4
  int16_t ShapeFrames = 0;                     // frame 1..200 within the shape
  uint8_t CycleColour = 1;                     // palette entry 1..9 at the head of the cycle
  int16_t ZoomShift = 0;                       // added to every rotated depth
  int16_t FadeStep = 0;                        // frames since the end cue
};

void RunMorphCloud();
void InitMorphCloud(MorphCloudState& s);
void ProjectPoint(MorphCloudState& s, int m);
void FreeMorphCloud();  // the point data and the tables, all on the heap

// The steps of one frame, in the order the frame runs them.
void AdvanceMorphShape(MorphCloudState& s);   // before each run of 200 frames
void StepSlideAndAngles(MorphCloudState& s);  // slide-in and rotation angles
void CycleMorphPalette(MorphCloudState& s);
void MovePoint(MorphCloudState& s, int m);  // erase, morph, project, trail, draw
void MoveAllPoints(MorphCloudState& s);
// One whole frame including the key and clock checks; true when the effect is
// over (arrays released, music stopped).
bool RunMorphFrame(MorphCloudState& s);
