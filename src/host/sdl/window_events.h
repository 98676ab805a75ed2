// The window's events: what each asks of the show.
#pragma once

#include <SDL.h>

#include "host/host.h"

namespace host::sdl {

class Presenter;

// What a window event asks of the show. The window's own matters (a repaint,
// the fullscreen toggle) are done here, for the show and its last screen alike.
enum class WindowAsk { Nothing, Close, Key };

WindowAsk TakeWindowEvent(const SDL_Event& e, Presenter& presenter, KeyEntry& key);

}  // namespace host::sdl
