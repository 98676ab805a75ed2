// Start-up: SDL's video and events on a display that shows something.
#pragma once

namespace host::sdl {

// False when there is no display to open the window on.
bool OpenDisplay();

}  // namespace host::sdl
