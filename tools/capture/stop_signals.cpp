#include "stop_signals.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <initializer_list>

#include "host/output_path.h"

namespace capture {

namespace {

// Read by every thread that waits on an output (lock-free, so a handler may
// set it).
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void NoteStop(int sig) {
  int none = 0;
  gStopSignal.compare_exchange_strong(none, sig);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = NoteStop;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a write blocked on a stalled encoder returns, so the
  // signal is seen.
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // Every thread's wait on a stalled reader ends with the stop.
  host::SetOutputStop(&StopSignal);
}

int StopSignal() {
  return gStopSignal.load();
}

StopSignalsToMainThread::StopSignalsToMainThread() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &old_);
}

StopSignalsToMainThread::~StopSignalsToMainThread() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace capture
