// Start-up: SDL's video and events on a display that shows something.
#pragma once

namespace host::sdl {

// False when there is no display to open the window on.
bool OpenDisplay();

// The screen an X display name asks for: 1 for ":0.1", 0 when it names none.
int ScreenInDisplayName(const char* name);

}  // namespace host::sdl
