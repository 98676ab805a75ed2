/*
 * Projects dots with a depth onto the screen once per frame, while two bouncing phases index a
 * table that bends their paths. RunDotField owns the state, sets it up, spins until the start time
 * and repeats frames until the fade has counted the volume down to 0. ProjectDot leaves its
 * position in the state for MoveDot, so those fields hold only for the dot in hand. Coordinates,
 * depths and the sway table are globals that must be filled beforehand and are released by
 * EndDotField.
 */
#include "effects/dot_field.h"

#include <algorithm>

#include "driver/demo.h"
#include "effects/dot_arith.h"
#include "music/player.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "resources/point_data.h"
#include "runtime/globals.h"

namespace {

// A dot that stays on screen at negative depths would walk off the table: keep the lookup inside it.
int16_t Sway(int16_t depth, int16_t phase) {
  const int index = std::clamp(depth + phase, layout::kSwayFirst, layout::kSwayLast);
  return SwayTable[index];
}

// One phase step and the two turning tests, which follow the step. Both phases
// turn up below 3, so SwayX comes back to 0 but SwayY turns at 2.
void StepPhase(int16_t& phase, bool& rising, int16_t step) {
  phase = Wrap16(rising ? phase + step : phase - step);
  if (phase > kSwayTurn) rising = false;
  if (phase < 3) rising = true;
}

// The floor is 1, not 0: a component already at 0 is raised to 1, so a long enough fade ends on 1,
// 1, 1.
uint8_t FadeComponent(uint8_t c) {
  return c > 1 ? static_cast<uint8_t>(c - 1) : uint8_t{1};
}

}  // namespace

void InitDotField(DotFieldState& s) {
  ClearAllPages();
  ReadPalette(s.Palette, layout::kGfxName, layout::kDotFieldPalette);
  WaitRetrace();
  SetPaletteBlock(s.Palette, 0, 255);
  s.SwayX = 0;
  s.SwayY = 0;
  s.FieldVolume = kFieldStartVolume;
  s.SwayXRising = true;
  s.SwayYRising = true;
}

void WaitDotFieldStart() {
  while (!ClockReached(0, 37, 0)) {
  }
}

void StepSwayPhases(DotFieldState& s) {
  StepPhase(s.SwayX, s.SwayXRising, 3);
  StepPhase(s.SwayY, s.SwayYRising, 2);
}

// Nearer dots get higher palette entries: depth 300 gives 20, depth 0 gives 170.
int16_t DotColour(int16_t depth) {
  return Wrap16(170 - depth / 2);
}

bool ProjectDot(DotFieldState& s, int i) {
  const int16_t depth = DotDepth[i];
  int16_t qx = 0, qy = 0;
  const bool fitsX = Divide16(DotX[i], depth, qx);
  const bool fitsY = Divide16(DotY[i], depth, qy);
  s.ScreenY = Wrap16(qy + Sway(depth, s.SwayY));
  s.ScreenX = Wrap16(qx + Sway(depth, s.SwayX));
  s.ScreenX = Wrap16(s.ScreenX + 160);
  s.ScreenY = Wrap16(s.ScreenY + 100);
  DotOffset[i] = LinearOffset(s.ScreenX, s.ScreenY);
  return fitsX && fitsY;
}

void MoveDot(DotFieldState& s, int i) {
  // Erase first: ProjectDot overwrites this offset, and the old pixel could not be found again.
  StoreLinear(DotOffset[i], 0);
  DotDepth[i] = StepDepth(DotDepth[i]);
  const bool representable = ProjectDot(s, i);
  s.Colour = DotColour(DotDepth[i]);
  if (!representable || OffScreen(s.ScreenX, s.ScreenY)) {
    // The offset just computed stays: next frame's clear lands there.
    DotDepth[i] = kRespawnDepth;
  } else {
    StoreLinear(DotOffset[i], static_cast<uint8_t>(s.Colour));
  }
}

void MoveAllDots(DotFieldState& s) {
  for (int i = 1; i <= kFieldDots; ++i) MoveDot(s, i);
}

void FadeDotField(DotFieldState& s) {
  const uint8_t v = static_cast<uint8_t>(s.FieldVolume);
  SetMusicVolume(v, v, v, v);
  // Stepping after the volume call makes 5 the last level sent; StopMusic in EndDotField does the
  // rest.
  s.FieldVolume = Wrap16(s.FieldVolume - 5);
  for (int e = 1; e <= 255; ++e) {
    const uint8_t entry = static_cast<uint8_t>(e);
    const PaletteEntry c = GetPaletteEntry(entry);
    SetPaletteEntry(entry, FadeComponent(c.R), FadeComponent(c.G), FadeComponent(c.B));
  }
}

bool RunDotFieldFrame(DotFieldState& s) {
  StepSwayPhases(s);
  if (FastMachine) WaitRetraceEnd();
  MoveAllDots(s);
  if (KeyAbortPressed()) ExitDemo();
  if (ClockReached(1, 0, 0)) FadeDotField(s);
  // An exact test, so the start volume has to be a multiple of 5; otherwise the countdown steps
  // past 0 and the frames go on.
  return s.FieldVolume == 0;
}

void EndDotField() {
  WaitRetrace();
  ClearAllPages();
  FadeBackgroundUp();
  SetPaletteEntry(0, 63, 63, 63);
  StopMusic();
  DotX.Release();
  DotY.Release();
  DotDepth.Release();
  DotOffset.Release();
  SwayTable.Release();
}

void RunDotField() {
  DotFieldState s;
  InitDotField(s);
  WaitDotFieldStart();
  while (!RunDotFieldFrame(s)) {
  }
  EndDotField();
}
