// The dot-picture wave: a picture above a carpet of dots streaming towards the
// viewer with a sine wave rolling through it; respawned dots take their colours
// from a small bitmap, so the bitmap scrolls through the carpet. At 0:33.00 a
// wipe opens rows 1..75 from the centre and pushes the carpet apart.
#pragma once

#include <cstdint>

#include "platform/palette.h"
#include "resources/heap_array.h"

inline constexpr int kWaveRoom = 3000;
inline constexpr int16_t kWaveRows = 33;    // across the carpet
inline constexpr int16_t kWaveDepths = 41;  // along it
inline constexpr int16_t kWaveRespawnDepth = 450;
inline constexpr int16_t kWaveLastColumn = 200;
inline constexpr int16_t kWipeEnd = 160;  // the wipe is done once past this

extern HeapArray<int16_t, 1, kWaveRoom> WaveX;
extern HeapArray<int16_t, 1, kWaveRoom> WaveY;
extern HeapArray<int16_t, 1, kWaveRoom> WaveDepth;
extern HeapArray<uint16_t, 1, kWaveRoom> WaveOffset;
extern HeapArray<uint8_t, 1, kWaveRoom> WaveColour;
extern HeapArray<int16_t, -300, 2000> WaveSine;         // filled for 0..720
extern HeapArray<uint8_t, 0, 41 * 201 - 1> WaveBitmap;  // strip s, column c at 201 s + c

struct WaveState {
  int16_t WaveDotCount = 0;
  int16_t WavePhase = 0;     // degrees, +5 per frame, 5..720
  int16_t WaveRow = 0;       // the row the next respawn takes, 0..32
  int16_t WaveColumn = 199;  // bitmap column of the current respawn row, 0..200
  // Results for the dot being handled.
  int16_t ScreenX = 0;
  int16_t ScreenY = 0;
  int16_t Colour = 0;
  PaletteBlock TargetPalette = {};
};

void RunDotPictureWave();
// Screen position and WaveOffset[i] of dot i.
void ProjectWaveDot(WaveState& s, int i);

// The steps of the effect, in the order it runs them.
void AllocateWaveBuffers();
void ReadWaveBitmap();
void WhiteScreen();
void FadeInWave(const PaletteBlock& target, int steps);
void InitDotPictureWave(WaveState& s);  // the whole set-up, music included
void BuildWaveSine();
void BuildWaveGrid(WaveState& s);
void StepWavePhase(WaveState& s);
int16_t WrapWaveIndex(int32_t w);
void RespawnWaveDot(WaveState& s, int i);
void MoveWaveDot(WaveState& s, int i);  // clear, step, project, draw or respawn
void MoveAllWaveDots(WaveState& s);
void WipeStep();
// One whole frame with the clock and key checks; true when the wipe is done.
bool RunWaveFrame(WaveState& s);
void ReleaseWaveBuffers();
