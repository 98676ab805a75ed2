// Signals: a crash gives the terminal back before it kills the program; the
// quit signals and job control are taken by a thread of their own.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace host::sdl {

struct RunControl;

void InstallCrashHandlers();

// The signals only the watcher takes: blocked in every other thread.
sigset_t WatchedSignals();

// A quit signal ends the show with 128 + the signal; Ctrl+Z gives the
// terminal back for the stop and the stopped time is skipped after it.
// When the main thread stays stuck inside the display library (a server
// that no longer answers), the watcher ends the program itself: the show's
// files are never on disk in a changed state during a display call.
// Joined when it goes out of scope.
class SignalWatcher {
 public:
  SignalWatcher(RunControl& control, const sigset_t& watched);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  void Loop();

  RunControl& control_;
  const sigset_t watched_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts in the constructor
};

}  // namespace host::sdl
