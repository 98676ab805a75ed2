#include "host/sdl/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "host/exit_codes.h"
#include "host/sdl/run_control.h"
#include "host/sdl/terminal.h"

namespace host::sdl {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
// SIGUSR2 ends the watcher; it is sent to its thread only.
constexpr int kStopSignal = SIGUSR2;

// A display call that lasts this long after a quit signal is one the server
// will not answer (a drawn frame takes milliseconds, even on a loaded machine).
constexpr auto kDisplayGrace = std::chrono::milliseconds(700);
constexpr auto kCheckEvery = std::chrono::milliseconds(50);

void OnCrash(int sig) {
  // The terminal must not stay in raw mode; then die as the signal would.
  terminal::Restore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

[[noreturn]] void EndWithoutTheDisplay(int code) {
  terminal::Restore();
  static const char kSay[] = "preview: the display does not answer, the program ends\n";
  [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, kSay, std::strlen(kSay));
  ::_exit(code);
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
  sigaddset(&set, kStopSignal);
  return set;
}

SignalWatcher::SignalWatcher(RunControl& control, const sigset_t& watched)
    : control_(control), watched_(watched), thread_([this] { Loop(); }) {}

SignalWatcher::~SignalWatcher() {
  stop_.store(true);
  pthread_kill(thread_.native_handle(), kStopSignal);
  thread_.join();
}

void SignalWatcher::Loop() {
  pthread_setname_np(pthread_self(), "signals");
  // After a quit signal: the display call the main thread was in, and since when.
  bool quitting = false;
  uint64_t callSeen = 0;
  Clock::time_point callSince{};
  for (;;) {
    int sig = 0;
    if (quitting) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(kCheckEvery).count();
      const struct timespec every = {0, static_cast<long>(ns)};
      sig = sigtimedwait(&watched_, nullptr, &every);
      if (sig < 0) {
        const uint64_t begun = control_.displayCallsBegun.load();
        const bool inside = begun != control_.displayCallsEnded.load();
        if (!inside || begun != callSeen) {
          callSeen = begun;
          callSince = Clock::now();
        } else if (Clock::now() - callSince >= kDisplayGrace) {
          EndWithoutTheDisplay(control_.quitCode.load());
        }
        continue;
      }
    } else if (sigwait(&watched_, &sig) != 0) {
      continue;
    }
    if (sig == kStopSignal) {
      if (stop_.load()) return;
      continue;
    }
    if (sig == SIGTSTP) {
      const Clock::time_point stopped = Clock::now();
      terminal::Suspend();  // returns once continued
      control_.stoppedNs.fetch_add(
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - stopped).count());
      // A wait in progress takes its deadline again.
      terminal::Wake();
      callSince = Clock::now();
      continue;
    }
    if (sig == SIGCONT) {
      terminal::Resume();
      continue;
    }
    terminal::Restore();
    control_.RequestQuit(exit_code::kSignalBase + sig);
    if (!quitting) {
      quitting = true;
      callSeen = control_.displayCallsBegun.load();
      callSince = Clock::now();
    }
  }
}

}  // namespace host::sdl
