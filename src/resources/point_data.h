// The numbers of the dot field and of the morphing point cloud, read from the
// start of the data file during the intro. The effects own these arrays from
// then on and release them when they end.
#pragma once

#include <cstdint>

#include "resources/heap_array.h"

// The four target places of one point, shapes numbered 1..4.
struct ShapeSlots {
  int16_t s[4];
  int16_t& operator[](int shape) { return s[shape - 1]; }
  const int16_t& operator[](int shape) const { return s[shape - 1]; }
};

extern HeapArray<int16_t, 1, 2000> DotX;
extern HeapArray<int16_t, 1, 2000> DotY;
extern HeapArray<int16_t, 1, 2000> DotDepth;
extern HeapArray<uint16_t, 1, 2000> DotOffset;
extern HeapArray<int16_t, -300, 2300> SwayTable;

extern HeapArray<int16_t, 1, 512> PointX;
extern HeapArray<int16_t, 1, 512> PointY;
extern HeapArray<int16_t, 1, 512> PointZ;
extern HeapArray<ShapeSlots, 1, 512> ShapeX;
extern HeapArray<ShapeSlots, 1, 512> ShapeY;
extern HeapArray<ShapeSlots, 1, 512> ShapeZ;
extern HeapArray<int16_t, 0, 360> SinTable;
extern HeapArray<int16_t, 0, 360> CosTable;

void LoadPointData();
// Lets go of every array LoadPointData fills, whoever holds them now (the
// show's effects release their own; a run cut short leaves them to this).
void ReleasePointData();
