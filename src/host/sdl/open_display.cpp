#include "host/sdl/open_display.h"

#include <SDL.h>

#include <cstring>

#include "host/sdl/quiet_stderr.h"

namespace host::sdl {

bool OpenDisplay() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Measured here: the software renderer costs about a fifth of the CPU when
  // the window surface is not itself drawn through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  {
    sdl::QuietStderr quiet;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  }
  // With no display SDL quietly picks a driver that shows nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
      std::strcmp(driver, "evdev") == 0) {
    SDL_Quit();
    return false;
  }
  SDL_StopTextInput();
  return true;
}

}  // namespace host::sdl
