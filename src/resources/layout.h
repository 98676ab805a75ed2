// Where everything lives in the data files. The program reads at these fixed
// offsets; none of them is derived from another, so each can be checked
// against the file map on its own.
#pragma once

#include <cstdint>

namespace layout {

inline constexpr const char* kGfxName = "preview.gfx";
inline constexpr const char* kModule1Name = "preview1.sfx";
inline constexpr const char* kModule2Name = "preview2.sfx";
inline constexpr const char* kModule3Name = "preview3.sfx";

inline constexpr int32_t kGfxSize = 120619;
inline constexpr int32_t kModule1Size = 88713;
inline constexpr int32_t kModule2Size = 163985;
inline constexpr int32_t kModule3Size = 89105;

// Point data, read as 2-byte records from offset 0.
inline constexpr int32_t kDotRecords = 0;            // 2000 x (depth, x, y)
inline constexpr int32_t kSwayTable = 12000;         // 2601 values, index -300..2300
inline constexpr int32_t kSinCosTable = 17202;       // 361 x (sin, cos)
inline constexpr int32_t kPointRecords = 18646;      // 512 x (x, y, z, shape-1 x, y, z)
inline constexpr int32_t kShape2 = 24790;            // 512 triples
inline constexpr int32_t kShape3 = 27862;            // 512 triples
inline constexpr int32_t kShape4 = 30934;            // 512 triples
inline constexpr int32_t kShape4LastTriple = 34006;  // replaces point 512 of shape 4
inline constexpr int32_t kPointDataEnd = 34012;
inline constexpr int32_t kUnusedByte = 34012;

inline constexpr int32_t kWaveBitmap = 34013;     // 41 strips x 201 bytes
inline constexpr int32_t kWaveBitmapEnd = 42254;  // overlaps the next block by one byte

inline constexpr int32_t kDotFieldPalette = 42253;
inline constexpr int32_t kWavePalette = 43021;
inline constexpr int32_t kFirePalette = 43789;

inline constexpr int32_t kIntroPicture = 44557;
inline constexpr int32_t kIntroPictureEnd = 99331;
inline constexpr int32_t kGlyphSheet = 99331;
inline constexpr int32_t kGlyphSheetEnd = 105326;
inline constexpr int32_t kWavePicture = 105326;
inline constexpr int32_t kWavePictureEnd = 115322;
inline constexpr int32_t kUnusedBlock = 115322;  // 2048 bytes nobody reads
inline constexpr int32_t kUnusedBlockEnd = 117370;

inline constexpr int32_t kModule1Header = 117370;
inline constexpr int32_t kModule2Header = 118453;
inline constexpr int32_t kModule3Header = 119536;
inline constexpr int32_t kModuleHeaderSize = 1083;

inline constexpr int kDotCount = 2000;
inline constexpr int kSwayFirst = -300;
inline constexpr int kSwayLast = 2300;
inline constexpr int kPointCount = 512;
inline constexpr int kWaveStrips = 41;
inline constexpr int kWaveStripLength = 201;

}  // namespace layout
