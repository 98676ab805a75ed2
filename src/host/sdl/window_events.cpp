/*
 * Sorts SDL events into a close, a key or nothing, and carries out repaints and fullscreen changes
 * on the way. Both loops' handlers share that sorting: HandleEvent passes the result on to the
 * host, while HoldLastScreen returns on a close or a key.
 */
#include "host/sdl/window_events.h"

#include "host/sdl/keys.h"
#include "host/sdl/presenter.h"
#include "host/sdl/real_host_machine.h"

namespace host::sdl {

WindowAsk TakeWindowEvent(const SDL_Event& e, Presenter& presenter, KeyEntry& key) {
  switch (e.type) {
    case SDL_QUIT:
      return WindowAsk::Close;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != presenter.WindowId()) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return WindowAsk::Close;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        presenter.Repaint();
      }
      break;
    case SDL_KEYDOWN:
      // Tested before the key lookup, so the toggle never reaches the program as a key. Repeats
      // from holding it down are swallowed too, or the window would flip back and forth.
      if (IsFullscreenToggle(e.key.keysym)) {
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

void HoldLastScreen(RealHost& h, Presenter& presenter) {
  for (;;) {
    if (h.QuitRequested()) return;  // a signal
    SDL_Event e;
    // A signal's wake-up may be folded into one already handled: look again
    // every tenth of a second.
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    // Filled in but not used: which key it was makes no difference here.
    KeyEntry key;
    if (TakeWindowEvent(e, presenter, key) != WindowAsk::Nothing) return;
  }
}

void HandleEvent(const SDL_Event& e, RealHost& h, Presenter& presenter) {
  KeyEntry key;
  switch (TakeWindowEvent(e, presenter, key)) {
    case WindowAsk::Close:
      h.RequestQuit(0);
      break;
    case WindowAsk::Key:
      h.PushKey(key);
      break;
    case WindowAsk::Nothing:
      break;
  }
}

}  // namespace host::sdl
