/*
 * Fills the dot-field and point-cloud arrays in one forward pass over the graphics file, starting
 * at byte 0. LoadPointData does not seek, so the order of its loops is the file layout, and
 * moving, adding or dropping one read shifts the values after it. A refused allocation or a short
 * read leaves through RunTimeError, with the arrays taken so far still held until
 * ReleasePointData.
 */
#include "resources/point_data.h"

#include <new>

#include "host/exit_codes.h"
#include "resources/layout.h"
#include "runtime/byte_file.h"
#include "runtime/errors.h"

HeapArray<int16_t, 1, 2000> DotX;
HeapArray<int16_t, 1, 2000> DotY;
HeapArray<int16_t, 1, 2000> DotDepth;
HeapArray<uint16_t, 1, 2000> DotOffset;
HeapArray<int16_t, -300, 2300> SwayTable;
HeapArray<int16_t, 1, 512> PointX;
HeapArray<int16_t, 1, 512> PointY;
HeapArray<int16_t, 1, 512> PointZ;
HeapArray<ShapeSlots, 1, 512> ShapeX;
HeapArray<ShapeSlots, 1, 512> ShapeY;
HeapArray<ShapeSlots, 1, 512> ShapeZ;
HeapArray<int16_t, 0, 360> SinTable;
HeapArray<int16_t, 0, 360> CosTable;

namespace {

using host::exit_code::kHeapOverflow;

// A heap that refuses an array ends the program like a failed file operation.
template <typename Array>
void Allocate(Array& array) {
  try {
    array.Allocate();
  } catch (const std::bad_alloc&) {
    RunTimeError(kHeapOverflow, "allocation of the point data");
  }
}

// One 2-byte record, little-endian, two's complement.
int16_t ReadValue(ByteFile& file) {
  uint8_t b[2];
  file.Read(b, 2);
  // The bytes FE FF combine to 65534 and come out as -2.
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
}

}  // namespace

void LoadPointData() {
  Allocate(DotX);
  Allocate(DotY);
  Allocate(DotDepth);
  // Nothing in the file fills DotOffset; it leaves here zero-filled.
  Allocate(DotOffset);
  Allocate(SwayTable);
  ByteFile file;
  // The record size scales Seek and Size; Read still counts bytes, so ReadValue asks for 2.
  file.Open(layout::kGfxName, 2);
  for (int i = 1; i <= 2000; ++i) {
    DotDepth[i] = ReadValue(file);
    DotX[i] = ReadValue(file);
    DotY[i] = ReadValue(file);
  }
  for (int i = -300; i <= 2300; ++i) SwayTable[i] = ReadValue(file);
  Allocate(PointX);
  Allocate(PointY);
  Allocate(PointZ);
  Allocate(ShapeX);
  Allocate(ShapeY);
  Allocate(ShapeZ);
  Allocate(SinTable);
  Allocate(CosTable);
  for (int i = 0; i <= 360; ++i) {
    SinTable[i] = ReadValue(file);
    CosTable[i] = ReadValue(file);
  }
  for (int i = 1; i <= 512; ++i) {
    PointX[i] = ReadValue(file);
    PointY[i] = ReadValue(file);
    PointZ[i] = ReadValue(file);
    ShapeX[i][1] = ReadValue(file);
    ShapeY[i][1] = ReadValue(file);
    ShapeZ[i][1] = ReadValue(file);
  }
  // Shape 1 came interleaved with the start points above; shapes 2 to 4 follow as separate blocks
  // of 512 triples.
  for (int s = 2; s <= 4; ++s) {
    for (int i = 1; i <= 512; ++i) {
      ShapeX[i][s] = ReadValue(file);
      ShapeY[i][s] = ReadValue(file);
      ShapeZ[i][s] = ReadValue(file);
    }
  }
  // The shape-4 block holds one triple more than it has points: the 513th
  // replaces point 512.
  ShapeX[512][4] = ReadValue(file);
  ShapeY[512][4] = ReadValue(file);
  ShapeZ[512][4] = ReadValue(file);
  file.Close();
}

// Releasing an array that an effect has already released does nothing, so this can run after any
// of them.
void ReleasePointData() {
  DotX.Release();
  DotY.Release();
  DotDepth.Release();
  DotOffset.Release();
  SwayTable.Release();
  PointX.Release();
  PointY.Release();
  PointZ.Release();
  ShapeX.Release();
  ShapeY.Release();
  ShapeZ.Release();
  SinTable.Release();
  CosTable.Release();
}
