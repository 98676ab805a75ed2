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

// The viewer's keys, the host's own: keys the show ignores (it reads only
// Y, N and Escape at its question and Escape in the show), so they never
// reach it. Pause or P pauses and resumes, M mutes, + and - set the volume,
// Page Down jumps to the next part, Page Up back to the one before, F12
// keeps a screenshot.
enum class ViewerKey { kPause, kMute, kLouder, kSofter, kNextPart, kPreviousPart, kScreenshot };
std::optional<ViewerKey> ViewerKeyFor(const SDL_Keysym& key);

}  // namespace host::sdl
