// What the PC keyboard and its BIOS would put in the key buffer for a key
// pressed in the window.
#pragma once

#include <SDL.h>

#include <optional>

#include "host/host.h"

namespace host::sdl {

// Nothing for keys the BIOS keeps to itself (Shift, Ctrl, Alt, locks).
std::optional<KeyEntry> PcKeyFor(const SDL_Keysym& key);

// Alt+Enter and F11 switch the window to and from full screen.
bool IsFullscreenToggle(const SDL_Keysym& key);

}  // namespace host::sdl
