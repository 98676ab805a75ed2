// Signals: a crash gives the terminal back before it kills the program; the
// quit signals and job control are taken by a thread of their own.
#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace host::sdl {

class RealHost;

void InstallCrashHandlers();

// The signals only the watcher takes: blocked in every other thread.
sigset_t WatchedSignals();

// A quit signal ends the show with 128 + the signal; Ctrl+Z gives the
// terminal back for the stop and the stopped time is skipped after it.
class SignalWatcher {
 public:
  SignalWatcher(RealHost& host, const sigset_t& watched);
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;
  void Stop();

 private:
  void Loop();

  RealHost& host_;
  const sigset_t watched_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: it starts in the constructor
};

}  // namespace host::sdl
