// The window's events: what each asks of the show, and the wait on the last
// screen.
#pragma once

#include <SDL.h>

#include "host/host.h"

namespace host::sdl {

class Presenter;
class RealHost;

// What a window event asks of the show. The window's own matters (a repaint,
// the fullscreen toggle) are done here, for the show and its last screen alike.
enum class WindowAsk { Nothing, Close, Key };

WindowAsk TakeWindowEvent(const SDL_Event& e, Presenter& presenter, KeyEntry& key);

// During the show: a close ends it with 0, a key goes to the key buffer.
void HandleEvent(const SDL_Event& e, RealHost& h, Presenter& presenter);

// After the program ended with the console in the window: its last screen
// stays until a key is pressed or the window is closed.
void HoldLastScreen(RealHost& h, Presenter& presenter);

}  // namespace host::sdl
