#include "host/sdl/lost_display.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "host/sdl/real_host_machine.h"
#include "host/sdl/terminal.h"

namespace host::sdl {

namespace {

// What the end after a lost display needs: it runs on the main thread,
// inside the display library, which it never returns to.
struct LostDisplay {
  RealHost* host = nullptr;
  const std::atomic<bool>* demoDone = nullptr;
};
LostDisplay gLostDisplay;

[[noreturn]] void EndOnLostDisplay() {
  if (gLostDisplay.host) {
    // The show puts the machine back on its own thread, as after a signal:
    // music stopped, module files blank.
    gLostDisplay.host->RequestQuit(kDisplayLostExitCode);
    for (int i = 0; i < 500 && !gLostDisplay.demoDone->load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  terminal::Restore();
  std::fputs("preview: the display was lost, the show ends\n", stderr);
  std::fflush(stderr);
  // Nothing of the display library may run again, not even its clean-up.
  std::_Exit(kDisplayLostExitCode);
}

// Xlib calls this when the connection to the server breaks (server gone,
// window killed); its own handler would print and exit(1). It may come on
// the main thread and on the waker at once: the first one ends the program.
std::atomic<bool> gDisplayLostSeen{false};
int OnDisplayIoError(void*) {
  if (!gDisplayLostSeen.exchange(true)) EndOnLostDisplay();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void WatchForLostDisplay(RealHost& host, const std::atomic<bool>& demoDone) {
  gLostDisplay = {&host, &demoDone};
  // SDL has loaded libX11 itself when it talks to an X server; the handler
  // is one for the whole process. Other video drivers leave it unloaded.
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using Handler = int (*)(void*);
  auto set = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetIOErrorHandler"));
  if (set) set(&OnDisplayIoError);
  ::dlclose(x11);  // only the reference taken here
}

void StopWatchingForLostDisplay() {
  gLostDisplay = {};
}

}  // namespace host::sdl
