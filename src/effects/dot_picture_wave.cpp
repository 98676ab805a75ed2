/*
 * Animates a perspective carpet of dots under a loaded picture, then wipes the picture away.
 * RunDotPictureWave allocates and loads everything, builds the sine table and the dot grid, and
 * repeats frames until the wipe has passed its end. In a frame each dot is erased, brought nearer,
 * projected and either drawn or sent back with a new bitmap colour. WipeSpread links the two
 * halves: WipeStep widens it after the dots have moved, and ProjectWaveDot uses it to part the
 * carpet from the next frame on.
 */
#include "effects/dot_picture_wave.h"

#include <cmath>

#include "driver/demo.h"
#include "effects/dot_arith.h"
#include "music/module_header.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/picture.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "runtime/byte_file.h"
#include "runtime/globals.h"

HeapArray<int16_t, 1, kWaveRoom> WaveX;
HeapArray<int16_t, 1, kWaveRoom> WaveY;
HeapArray<int16_t, 1, kWaveRoom> WaveDepth;
HeapArray<uint16_t, 1, kWaveRoom> WaveOffset;
HeapArray<uint8_t, 1, kWaveRoom> WaveColour;
HeapArray<int16_t, -300, 2000> WaveSine;
HeapArray<uint8_t, 0, 41 * 201 - 1> WaveBitmap;

namespace {

// The shared TransitionStep is here how far the closing wipe has pushed the
// carpet apart from the centre column, in pixels.
int16_t& WipeSpread = TransitionStep;

constexpr int16_t kCarpetHeight = 30;  // y numerator: the carpet lies below the eye
constexpr int32_t kLens = 330;
constexpr int16_t kWavePeriod = 720;
constexpr int kWipeRows = 75;

// Runs from 92 at row 0, on the right, to -100 at row 32. No row gives 0: row 15 gives 2, which at
// depth 600 still projects to 660 / 600 = 1, so it has a side to be pushed to.
int16_t RowNumerator(int16_t row) {
  return Wrap16(92 - 6 * row);
}

}  // namespace

void AllocateWaveBuffers() {
  WaveX.Allocate();
  WaveY.Allocate();
  WaveDepth.Allocate();
  WaveOffset.Allocate();
  WaveColour.Allocate();
  WaveSine.Allocate();
  WaveBitmap.Allocate();
}

void ReadWaveBitmap() {
  ByteFile file;
  file.Open(layout::kGfxName, 1);
  file.Seek(layout::kWaveBitmap);
  // The layout's strip count times strip length must not exceed the 8241 bytes of WaveBitmap.
  for (int b = 0; b < layout::kWaveStrips * layout::kWaveStripLength; ++b) file.Read(&WaveBitmap[b], 1);
  file.Close();
}

void WhiteScreen() {
  WaitRetrace();
  for (int e = 0; e <= 255; ++e) SetPaletteEntry(static_cast<uint8_t>(e), 63, 63, 63);
}

void FadeInWave(const PaletteBlock& target, int steps) {
  auto lower = [](uint8_t c, uint8_t t) { return c > t ? static_cast<uint8_t>(c - 1) : c; };
  for (int step = 0; step < steps; ++step) {
    WaitRetrace();
    for (int e = 0; e <= 255; ++e) {
      const uint8_t entry = static_cast<uint8_t>(e);
      const PaletteEntry c = GetPaletteEntry(entry);
      SetPaletteEntry(entry, lower(c.R, target[3 * e]), lower(c.G, target[3 * e + 1]),
                      lower(c.B, target[3 * e + 2]));
    }
  }
}

void InitDotPictureWave(WaveState& s) {
  AllocateWaveBuffers();
  ReadWaveBitmap();
  // White has to come before the fade: FadeInWave can only lower components, and its 64 steps are
  // enough to take 63 down to any target.
  WhiteScreen();
  LoadPicture(layout::kGfxName, false, layout::kWavePicture, layout::kWavePictureEnd);
  ReadPalette(s.TargetPalette, layout::kGfxName, layout::kWavePalette);
  RestoreModuleHeader(layout::kModule2Header, layout::kModule2Name, false);
  FadeInWave(s.TargetPalette, 64);
  // TransitionStep is shared between effects, so a value left in it would part the carpet from the
  // first frame.
  WipeSpread = 0;
  s.WavePhase = 0;
  s.WaveRow = 0;
  s.WaveColumn = 199;
}

void BuildWaveSine() {
  const double pi = std::acos(-1.0);
  for (int i = 0; i <= kWavePeriod; ++i) {
    // Rounded to whole lines, -10 to 10. Entry 720 is filled too, because both the phase and
    // WrapWaveIndex can yield 720 itself.
    WaveSine[i] = static_cast<int16_t>(std::lround(std::sin(i * pi / 180.0) * 10.0));
  }
}

void BuildWaveGrid(WaveState& s) {
  int n = 1;
  for (int16_t j = 0; j < kWaveRows; ++j) {
    for (int16_t k = 0; k < kWaveDepths; ++k) {
      WaveDepth[n] = static_cast<int16_t>(200 + 10 * k);
      WaveX[n] = RowNumerator(j);
      WaveY[n] = kCarpetHeight;
      WaveColour[n] = 16;
      WaveOffset[n] = 0;
      ++n;
    }
  }
  // n is one past the last dot here, so the count is 33 * 41 = 1353, well inside kWaveRoom.
  s.WaveDotCount = static_cast<int16_t>(n - 1);
}

void StepWavePhase(WaveState& s) {
  s.WavePhase = static_cast<int16_t>(s.WavePhase + 5);
  if (s.WavePhase > kWavePeriod) s.WavePhase = static_cast<int16_t>(s.WavePhase - kWavePeriod);
}

// Brings any sum into 0..720, the filled part of WaveSine. For x 160, phase 720 and depth 450 the
// sum 1330 becomes 610.
int16_t WrapWaveIndex(int32_t w) {
  while (w > kWavePeriod) w -= kWavePeriod;
  while (w < 0) w += kWavePeriod;
  return static_cast<int16_t>(w);
}

void ProjectWaveDot(WaveState& s, int i) {
  const int16_t depth = WaveDepth[i];
  int16_t x = 0, y = 0;
  // Products are 32-bit; the quotients wrap like a 16-bit divide's register
  // would. Only a dot still on screen past depth 0 could need that, and none is.
  Divide16(kLens * WaveX[i], depth, x);
  Divide16(kLens * WaveY[i], depth, y);
  // The push must precede the centring below, while the sign still tells the side. The wave index
  // is taken later from the pushed x, so the wave follows the dot's displaced position.
  if (x > 0) x = Wrap16(x + WipeSpread);
  if (x < 0) x = Wrap16(x - WipeSpread);
  x = Wrap16(x + 160);
  y = Wrap16(y + 100);
  y = Wrap16(y + WaveSine[WrapWaveIndex(int32_t{x} + s.WavePhase + depth)]);
  const uint8_t c = WaveColour[i];
  // Bitmap colours below 16 lift the dot by up to 5 lines, as for 15; the initial grid's colour 16
  // stays flat.
  if (c < 16) y = Wrap16(y - c / 3);
  s.ScreenX = x;
  s.ScreenY = y;
  WaveOffset[i] = LinearOffset(x, y);
}

void RespawnWaveDot(WaveState& s, int i) {
  // The dot takes the next row of a shared counter, whatever row it had. After 33 respawns the
  // column moves one to the left, and from 0 it goes back to 200.
  s.WaveRow = static_cast<int16_t>(s.WaveRow + 1);
  if (s.WaveRow >= kWaveRows) {
    s.WaveRow = 0;
    s.WaveColumn = static_cast<int16_t>(s.WaveColumn - 1);
    if (s.WaveColumn < 0) s.WaveColumn = kWaveLastColumn;
  }
  // Strips run against the rows: row 0 reads strip 32 and row 32 reads strip 0.
  WaveColour[i] = WaveBitmap[layout::kWaveStripLength * (kWaveRows - 1 - s.WaveRow) + s.WaveColumn];
  WaveDepth[i] = kWaveRespawnDepth;
  WaveX[i] = RowNumerator(s.WaveRow);
  WaveY[i] = kCarpetHeight;
  // Drops the off-screen offset ProjectWaveDot stored, so the next erase hits pixel 0 instead.
  WaveOffset[i] = 0;
}

void MoveWaveDot(WaveState& s, int i) {
  StoreLinear(WaveOffset[i], 0);
  WaveDepth[i] = StepDepth(WaveDepth[i]);
  ProjectWaveDot(s, i);
  // Colour 0 means shading by depth: depth 200 gives entry 155, and nearer dots get higher ones.
  s.Colour = WaveColour[i] != 0 ? int16_t{WaveColour[i]} : Wrap16(255 - WaveDepth[i] / 2);
  if (OffScreen(s.ScreenX, s.ScreenY)) {
    RespawnWaveDot(s, i);
  } else {
    StoreLinear(WaveOffset[i], static_cast<uint8_t>(s.Colour));
  }
}

void MoveAllWaveDots(WaveState& s) {
  for (int i = 1; i <= s.WaveDotCount; ++i) MoveWaveDot(s, i);
}

void WipeStep() {
  // The last steps reach x -1 and 320, 321: those stores wrap into the rows
  // above and below, which is how row 0 and row 76 lose their pixels.
  const int t = WipeSpread;
  // Three columns a side match the step of 3, leaving no gaps: spread 0 clears 158 to 162, spread
  // 3 clears 155 to 157 and 163 to 165. The last pass runs at 159, and 162 then ends the effect.
  const int columns[6] = {160 - t, 160 + t, 160 - t - 1, 160 + t + 1, 160 - t - 2, 160 + t + 2};
  for (int column : columns) {
    for (int r = 1; r <= kWipeRows; ++r) StoreLinear(static_cast<uint16_t>(320 * r + column), 0);
  }
  WipeSpread = Wrap16(WipeSpread + 3);
}

bool RunWaveFrame(WaveState& s) {
  StepWavePhase(s);
  if (FastMachine) WaitRetraceEnd();
  MoveAllWaveDots(s);
  if (ClockReached(0, 33, 0)) WipeStep();
  if (KeyAbortPressed()) ExitDemo();
  return WipeSpread > kWipeEnd;
}

void ReleaseWaveBuffers() {
  WaveX.Release();
  WaveY.Release();
  WaveDepth.Release();
  WaveOffset.Release();
  WaveColour.Release();
  WaveSine.Release();
  WaveBitmap.Release();
}

void RunDotPictureWave() {
  WaveState s;
  InitDotPictureWave(s);
  BuildWaveSine();
  BuildWaveGrid(s);
  while (!RunWaveFrame(s)) {
  }
  ReleaseWaveBuffers();
}
