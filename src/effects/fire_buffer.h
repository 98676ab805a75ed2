// The field of heat cells behind the burning credits: sparks along the bottom
// row, the whole field moving up a row per tick, each cell the average of its
// neighbours, the upper part cooling. One cell is one 4x4 block on screen.
#pragma once

#include <cstdint>

#include "runtime/run_state.h"

inline constexpr int kFireColumns = 81;  // x = 0..80; 0 and 80 stay cold
inline constexpr int kFireRows = 61;     // y = 0..60; 60 is the spark row
inline constexpr int kSparkRow = 60;
inline constexpr int kFirstShownRow = 6;
inline constexpr int kLastShownRow = 55;
inline constexpr int kLastCooledRow = 50;

// Column by column: cell (x, y) is Fire[x][y], the 61 cells of a column side by side.
using FireBuffer = uint8_t[kFireColumns][kFireRows];

inline uint32_t& RandomSeed = ThisRun.RandomSeed;  // seeded 0 at program start, never reseeded

uint16_t RandomBelow(uint16_t n);

void CoolFire(FireBuffer& fire);
void ScrollFire(FireBuffer& fire);
void AddSparks(FireBuffer& fire);
void BlurFire(FireBuffer& fire);
void RenderFire(const FireBuffer& fire);
void StoreCellQuad(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint16_t offset);
