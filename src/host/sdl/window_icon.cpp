#include "host/sdl/window_icon.h"

#include <cstdlib>

namespace host::sdl {

void SetWindowIcon(SDL_Window* window) {
  // SDL only reads the pixels; the surface does not own them.
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(kWindowIconRgba), kWindowIconSize,
                                         kWindowIconSize, 32, kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

void NameWindowsAfterDesktopEntry() {
  // The id of packaging/org.zeltrax.preview.desktop (its StartupWMClass too).
  constexpr const char* kDesktopId = "org.zeltrax.preview";
  ::setenv("SDL_VIDEO_X11_WMCLASS", kDesktopId, 0);
  ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", kDesktopId, 0);
}

}  // namespace host::sdl
