#include "host/sdl/open_display.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/sdl/quiet_stderr.h"

namespace host::sdl {

int ScreenInDisplayName(const char* name) {
  if (!name) return 0;
  const char* colon = std::strrchr(name, ':');
  const char* dot = colon ? std::strchr(colon, '.') : nullptr;
  if (!dot || dot[1] < '0' || dot[1] > '9') return 0;
  return std::atoi(dot + 1);
}

namespace {

std::string SdlError() {
  const char* e = SDL_GetError();
  return e ? e : "";
}

// Where SDL was told to look, for the reason no display was found.
std::string NoDisplayAnswers() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool hasX = x && *x;
  const bool hasWayland = wayland && *wayland;
  if (hasX && hasWayland)
    return std::string("DISPLAY=") + x + ", WAYLAND_DISPLAY=" + wayland + ": neither answers";
  if (hasX) return std::string("DISPLAY=") + x + " does not answer";
  if (hasWayland) return std::string("WAYLAND_DISPLAY=") + wayland + " does not answer";
  return "neither DISPLAY nor WAYLAND_DISPLAY is set";
}

}  // namespace

std::string WindowRefusedReason() {
  const std::string e = SdlError();
  return e.empty() ? "the video driver refused it and gave no reason" : e;
}

bool OpenDisplay(std::string& why) {
  why.clear();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // Through RandR SDL lists the outputs of every X screen, screen 0's first
  // unless the asked-for one holds the primary output, and puts the window on
  // the first; without it SDL knows the asked-for screen alone.
  if (ScreenInDisplayName(std::getenv("DISPLAY")) > 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  {
    sdl::QuietStderr quiet;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      const std::string e = SdlError();
      why = NoDisplayAnswers() + (e.empty() ? "" : ": " + e);
      return false;
    }
  }
  // With no display SDL quietly picks a driver that shows nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
      std::strcmp(driver, "evdev") == 0) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    why = asked && *asked ? std::string("SDL_VIDEODRIVER=") + asked + " shows nothing" : NoDisplayAnswers();
    SDL_Quit();
    return false;
  }
  // Measured here: on X the software renderer costs about a fifth of the CPU
  // when the window surface is not itself drawn through OpenGL. Wayland gives
  // a window no surface of its own: SDL makes one from a renderer, which
  // this hint would forbid, and the window would have nothing to draw in.
  if (std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_StopTextInput();
  return true;
}

}  // namespace host::sdl
