// A display that goes away during the run (the server gone, the connection
// cut): the program ends with its own code instead of Xlib's exit(1).
#pragma once

#include <SDL.h>

namespace host::sdl {

// From when the display is open to the end. The end comes inside the
// display library, on the main thread, which never returns to the show:
// only the terminal is put back. Nothing else needs it then: the show's
// files are changed only outside calls to the display, and the music stops
// with the process.
void WatchForLostDisplay();

// When SDL says quit because the window's Wayland compositor has gone (its
// connection broken), ends the program as a lost X display does; otherwise
// returns. On the main thread, inside a call to the display.
void EndIfWaylandDisplayLost(SDL_Window* window);

}  // namespace host::sdl
