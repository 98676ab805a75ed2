#include "host/sdl/lost_display.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "host/sdl/run_on_real_host.h"
#include "host/sdl/terminal.h"

namespace host::sdl {

namespace {

// Xlib calls this when the connection to the server breaks (server gone,
// window killed); its own handler would print and exit(1).
int OnDisplayIoError(void*) {
  terminal::Restore();
  std::fputs("preview: the display was lost, the show ends\n", stderr);
  std::fflush(stderr);
  // Nothing of the display library may run again, not even its clean-up.
  std::_Exit(kDisplayLostExitCode);
}

}  // namespace

void WatchForLostDisplay() {
  // SDL has loaded libX11 itself when it talks to an X server; the handler
  // is one for the whole process. Other video drivers leave it unloaded.
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using Handler = int (*)(void*);
  auto set = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetIOErrorHandler"));
  if (set) set(&OnDisplayIoError);
  ::dlclose(x11);  // only the reference taken here
}

void EndIfWaylandDisplayLost(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
  // SDL's wayland driver has loaded the library; a broken connection keeps
  // its error for good.
  void* wayland = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!wayland) return;
  auto getError = reinterpret_cast<int (*)(struct wl_display*)>(::dlsym(wayland, "wl_display_get_error"));
  const bool broken = getError && getError(info.info.wl.display) != 0;
  ::dlclose(wayland);  // only the reference taken here
  if (broken) OnDisplayIoError(nullptr);
#else
  (void)window;
#endif
}

}  // namespace host::sdl
