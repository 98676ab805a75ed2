// Running a program on the host a person watches (wall-clock time, a window,
// the sound card and the terminal): the options the command line settles and
// the one call that sets the machine up, runs the program and puts it away.
// The machine itself is RealHost (real_host.h).
#pragma once

#include <optional>
#include <string>

#include "host/exit_codes.h"
#include "host/sdl/preview_options.h"
#include "host/viewer_controls.h"

namespace host {

struct RealHostOptions {
  sdl::WindowOptions window;
  // The music question answered ahead: the question is still asked and the
  // answer taken as its key, echoed no more than a typed one.
  std::optional<bool> music;
  // No terminal to talk to: the console is the 80x25 text screen in the
  // window, keys come from the window, and the last screen stays until a key
  // is pressed or the window closed.
  bool consoleInWindow = false;
  // A line for stderr, shown once the start-up checks have cleared the screen.
  std::string notice;
  // Where the show begins for the viewer (--start): it runs ahead unseen and
  // unheard to there.
  std::optional<StartPoint> start;
};

// Exit code when there is no display to open the window on.
inline constexpr int kNoDisplayExitCode = exit_code::kNoDisplay;
// Exit code when the display went away during the run (server gone, window
// destroyed from outside).
inline constexpr int kDisplayLostExitCode = exit_code::kDisplayLost;

// Runs program on the calling thread (which must be the main thread) with
// the real host behind it, which shows the window and handles its events
// in the program's waits. Returns the program's exit code, or 128 + the
// signal that ended it.
int RunOnRealHost(int (*program)(), const RealHostOptions& options = {});

}  // namespace host
