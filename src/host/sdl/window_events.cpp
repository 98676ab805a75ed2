/*
 * Sorts one SDL event at a time: a close or a key goes back to the caller as the return value, and
 * window upkeep goes straight to the presenter.
 */
#include "host/sdl/window_events.h"

#include "host/sdl/keys.h"
#include "host/sdl/lost_display.h"
#include "host/sdl/presenter.h"

namespace host::sdl {

// key is written only when the result is Key; otherwise it keeps what the caller had in it.
WindowAsk TakeWindowEvent(const SDL_Event& e, Presenter& presenter, KeyEntry& key) {
  switch (e.type) {
    case SDL_QUIT:
      // SDL's word for a Wayland compositor gone, too.
      EndIfWaylandDisplayLost(SDL_GetWindowFromID(presenter.WindowId()));
      return WindowAsk::Close;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != presenter.WindowId()) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return WindowAsk::Close;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        presenter.Repaint();
      }
      break;
    case SDL_KEYDOWN:
      if (IsFullscreenToggle(e.key.keysym)) {
        // Auto-repeats of a held toggle are swallowed, so the window does not flip back and forth
        // and the show gets no key from them.
        if (!e.key.repeat) presenter.ToggleFullscreen();
        break;
      }
      if (auto k = PcKeyFor(e.key.keysym)) {
        key = *k;
        return WindowAsk::Key;
      }
      break;
    default:
      break;
  }
  return WindowAsk::Nothing;
}

}  // namespace host::sdl
