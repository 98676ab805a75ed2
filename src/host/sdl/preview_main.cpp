// The show on this machine: a window, the sound card and the terminal.
#include "driver/demo.h"
#include "host/sdl/real_host.h"
#include "host/sdl/terminal.h"

int main() {
  const int code = host::RunOnRealHost(&RunProgram);
  host::terminal::Restore();
  return code;
}
