#include "host/sdl/signals.h"

#include <pthread.h>

#include "host/exit_codes.h"
#include "host/sdl/real_host_machine.h"
#include "host/sdl/terminal.h"

namespace host::sdl {

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

void OnCrash(int sig) {
  // The terminal must not stay in raw mode; then die as the signal would.
  terminal::Restore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void InstallCrashHandlers() {
  struct sigaction sa {};
  sa.sa_handler = &OnCrash;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
}

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kQuitSignals) sigaddset(&set, sig);
  // Job control: the terminal is given back before the stop and taken again
  // after it.
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGUSR2);  // ends the watcher
  return set;
}

SignalWatcher::SignalWatcher(RealHost& host, const sigset_t& watched)
    : host_(host), watched_(watched), thread_([this] { Loop(); }) {}

void SignalWatcher::Stop() {
  stop_.store(true);
  pthread_kill(thread_.native_handle(), SIGUSR2);
  thread_.join();
}

void SignalWatcher::Loop() {
  pthread_setname_np(pthread_self(), "signals");
  for (;;) {
    int sig = 0;
    if (sigwait(&watched_, &sig) != 0) continue;
    if (sig == SIGUSR2) {
      if (stop_.load()) return;
      continue;
    }
    if (sig == SIGTSTP) {
      const Clock::time_point stopped = Clock::now();
      terminal::Suspend();  // returns once continued
      host_.SkipStoppedTime(Clock::now() - stopped);
      continue;
    }
    if (sig == SIGCONT) {
      terminal::Resume();
      continue;
    }
    terminal::Restore();
    host_.RequestQuit(exit_code::kSignalBase + sig);
  }
}

}  // namespace host::sdl
