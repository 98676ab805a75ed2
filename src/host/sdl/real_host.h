// The host a person runs the show on: wall-clock time, a window, the sound
// card and the terminal.
#pragma once

namespace host {

// Exit code when there is no display to open the window on.
inline constexpr int kNoDisplayExitCode = 69;

// Runs program on a thread of its own with the real host behind it, while the
// calling thread (which must be the main thread) runs the window and its
// events. Returns the program's exit code, or 128 + the signal that ended it.
int RunOnRealHost(int (*program)());

}  // namespace host
