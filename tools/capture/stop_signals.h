// SIGINT, SIGTERM and SIGHUP end a capture cleanly: the signal is noted, the
// run stops at its next step of emulated time (module files blank, machine
// put back), temporaries go, and the tool exits with 128 + the signal.
#pragma once

#include <csignal>

namespace capture {

void InstallStopSignals();
// The stop signal that arrived, 0 while none has.
int StopSignal();

// While one lives, threads started by this thread do not take the stop
// signals: they reach the main thread, whose blocked writes they interrupt.
class StopSignalsToMainThread {
 public:
  StopSignalsToMainThread();
  ~StopSignalsToMainThread();
  StopSignalsToMainThread(const StopSignalsToMainThread&) = delete;
  StopSignalsToMainThread& operator=(const StopSignalsToMainThread&) = delete;

 private:
  sigset_t old_;
};

}  // namespace capture
