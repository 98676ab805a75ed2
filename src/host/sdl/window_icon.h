// The program's icon for its window, drawn at build time by preview-icon (the
// installed 64-pixel icon, pixel for pixel), and the name that ties its
// windows to the installed desktop entry.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host::sdl {

inline constexpr int kWindowIconSize = 64;
extern const uint8_t kWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];

// Leaves the window's icon as it was when SDL cannot make the surface.
void SetWindowIcon(SDL_Window* window);

// Names the program's windows (X11 class, Wayland app id) after its desktop
// entry, so that task bars and docks show the entry's name and icon. Before
// SDL starts its video, while the program has one thread; a class set in the
// environment by the user stays.
void NameWindowsAfterDesktopEntry();

}  // namespace host::sdl
