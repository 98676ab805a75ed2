#include "stop_signals.h"

#include <pthread.h>

#include <csignal>
#include <initializer_list>

#include "host/output_path.h"

namespace capture {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

void NoteStop(int sig) {
  if (gStopSignal == 0) gStopSignal = sig;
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
  return gStopSignal;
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
