// The program's icon for its window, made at build time from the intro
// picture of the data set (the same picture as the installed icons).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host::sdl {

inline constexpr int kWindowIconSize = 64;
extern const uint8_t kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];

// Leaves the window's icon as it was when SDL cannot make the surface.
void SetWindowIcon(SDL_Window* window);

}  // namespace host::sdl
