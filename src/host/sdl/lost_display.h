// A display that goes away during the run (the server gone, the window
// destroyed from outside): the show puts the machine back and the program
// ends with its own code instead of Xlib's exit(1).
#pragma once

#include <atomic>

namespace host::sdl {

class RealHost;

// From when the display is open until the window's loop is done.
void WatchForLostDisplay(RealHost& host, const std::atomic<bool>& demoDone);
void StopWatchingForLostDisplay();

}  // namespace host::sdl
