#include "host/sdl/open_display.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "host/sdl/quiet_stderr.h"

namespace host::sdl {

int ScreenInDisplayName(const char* name) {
  if (!name) return 0;
  const char* colon = std::strrchr(name, ':');
  const char* dot = colon ? std::strchr(colon, '.') : nullptr;
  if (!dot || dot[1] < '0' || dot[1] > '9') return 0;
  return std::atoi(dot + 1);
}

bool OpenDisplay() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Measured here: the software renderer costs about a fifth of the CPU when
  // the window surface is not itself drawn through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // Through RandR SDL lists the outputs of every X screen, screen 0's first
  // unless the asked-for one holds the primary output, and puts the window on
  // the first; without it SDL knows the asked-for screen alone.
  if (ScreenInDisplayName(std::getenv("DISPLAY")) > 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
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
