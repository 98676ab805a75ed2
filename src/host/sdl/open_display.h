// Start-up: SDL's video and events on a display that shows something.
#pragma once

#include <string>

namespace host::sdl {

// False when there is no display to open the window on; why then says what
// was looked for and what SDL found, never nothing.
bool OpenDisplay(std::string& why);

// Why the window did not open: SDL's own words, or ours where it left none.
std::string WindowRefusedReason();

// The screen an X display name asks for: 1 for ":0.1", 0 when it names none.
int ScreenInDisplayName(const char* name);

}  // namespace host::sdl
