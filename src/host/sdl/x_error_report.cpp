#include "host/sdl/x_error_report.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace host::sdl {

namespace {

using GetErrorText = int (*)(Display*, int, char*, int);
using GetErrorDatabaseText = int (*)(Display*, const char*, const char*, const char*, char*, int);

GetErrorText gGetErrorText = nullptr;
GetErrorDatabaseText gGetErrorDatabaseText = nullptr;

// Each kind once: a window destroyed from outside refuses every frame.
std::mutex gSeenMu;
std::set<std::pair<int, int>> gSeen;
std::set<XID> gOwnDestroyed;
std::atomic<XID> gOnShow{0};
std::atomic<bool> gLost{false};

void SayWindowLost() {
  if (gLost.exchange(true)) return;
  std::fputs("preview: the window was destroyed from outside, the show ends\n", stderr);
  std::fflush(stderr);
}

int OnXError(Display* display, XErrorEvent* e) {
  {
    std::lock_guard<std::mutex> lock(gSeenMu);
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) &&
        gOwnDestroyed.count(e->resourceid) != 0)
      return 0;
  }
  // What follows the window's loss is its echo.
  if (gLost.load()) return 0;
  if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == gOnShow.load()) {
    SayWindowLost();
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(gSeenMu);
    if (!gSeen.emplace(e->error_code, e->request_code).second) return 0;
  }
  char what[160] = "";
  if (gGetErrorText) gGetErrorText(display, e->error_code, what, sizeof what);
  const std::string number = std::to_string(e->request_code);
  char request[80] = "";
  if (gGetErrorDatabaseText) {
    gGetErrorDatabaseText(display, "XRequest", number.c_str(), number.c_str(), request, sizeof request);
  }
  std::fprintf(stderr, "preview: the display refused a request (%s, %s); the show goes on\n",
               what[0] ? what : "error", request[0] ? request : number.c_str());
  std::fflush(stderr);
  return 0;
}

}  // namespace

void NoteOwnWindowDestroyed(unsigned long xid) {
  std::lock_guard<std::mutex> lock(gSeenMu);
  gOwnDestroyed.insert(xid);
  XID on = xid;
  gOnShow.compare_exchange_strong(on, 0);
}

void NoteWindowOnShow(unsigned long xid) {
  gOnShow.store(xid);
  // Every event of the server's, the window's destruction among them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void NoteWindowEvent(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window != 0 && x.xdestroywindow.window == gOnShow.load()) {
    SayWindowLost();
  }
}

bool WindowLost() {
  return gLost.load();
}

void ReportXErrorsInsteadOfExiting() {
  // Before SDL opens the display: SDL chains its own handler to the one it
  // finds and puts that one back before it closes the connections, which is
  // when the errors of the last requests come in. The library stays loaded
  // for SDL, which loads the same one.
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  if (!x11) return;
  using Handler = int (*)(Display*, XErrorEvent*);
  auto set = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetErrorHandler"));
  gGetErrorText = reinterpret_cast<GetErrorText>(::dlsym(x11, "XGetErrorText"));
  gGetErrorDatabaseText = reinterpret_cast<GetErrorDatabaseText>(::dlsym(x11, "XGetErrorDatabaseText"));
  if (set) set(&OnXError);
}

}  // namespace host::sdl
