// The dot field: 2000 dots flying towards the viewer along swaying paths,
// coloured by depth, until the music and palette fade at 1:00.00 and the
// screen turns white.
#pragma once

#include <cstdint>

#include "music/player.h"
#include "platform/palette.h"

inline constexpr int kFieldDots = 2000;
inline constexpr int16_t kRespawnDepth = 300;
inline constexpr int16_t kSwayTurn = 1000;  // a phase above this turns back
inline constexpr int16_t kFieldStartVolume = kFullVolume;

struct DotFieldState {
  int16_t SwayX = 0;  // phase of the horizontal sway, +-3 per frame
  int16_t SwayY = 0;  // phase of the vertical sway, +-2 per frame
  bool SwayXRising = true;
  bool SwayYRising = true;
  int16_t FieldVolume = kFieldStartVolume;  // music volume of the next fade frame
  // Results for the dot being handled.
  int16_t ScreenX = 0;
  int16_t ScreenY = 0;
  int16_t Colour = 0;
  PaletteBlock Palette = {};
};

void RunDotField();
// Screen position and DotOffset[i] of dot i; false when the position cannot be
// represented in 16 bits (the dot is then off-screen).
bool ProjectDot(DotFieldState& s, int i);

// The steps of the effect, in the order it runs them.
void InitDotField(DotFieldState& s);  // clear, palette, phases
void WaitDotFieldStart();
void StepSwayPhases(DotFieldState& s);
int16_t DotColour(int16_t depth);
void MoveDot(DotFieldState& s, int i);  // clear, step, project, draw or send back
void MoveAllDots(DotFieldState& s);
void FadeDotField(DotFieldState& s);  // one frame of the volume and palette fade
// One whole frame with the key and clock checks; true when the fade is done.
bool RunDotFieldFrame(DotFieldState& s);
void EndDotField();  // white screen, music off, arrays released
