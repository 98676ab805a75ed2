#include "host/sdl/run_on_real_host.h"

#include <SDL.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "host/exit_codes.h"
#include "host/host.h"
#include "host/sdl/lost_display.h"
#include "host/sdl/open_display.h"
#include "host/sdl/real_host.h"
#include "host/sdl/run_control.h"
#include "host/sdl/signals.h"
#include "host/sdl/terminal.h"
#include "host/sdl/timing_report.h"
#include "host/sdl/x_error_report.h"

namespace host {

namespace {

// SDL's video ends after the window is gone, while the signal watcher still
// runs: a server that stopped answering may hold SDL_Quit too.
struct SdlVideo {
  explicit SdlVideo(sdl::RunControl& c) : control(c) {}
  sdl::RunControl& control;
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo() {
    sdl::DisplayCall call(control);
    SDL_Quit();
  }
};

struct HostInstalled {
  explicit HostInstalled(Host& h) { SetHost(&h); }
  HostInstalled(const HostInstalled&) = delete;
  HostInstalled& operator=(const HostInstalled&) = delete;
  ~HostInstalled() { SetHost(nullptr); }
};

int RunProgram(int (*program)()) {
  try {
    return program();
  } catch (const QuitRequest& quit) {
    return quit.exitCode;
  } catch (const std::exception& e) {
    terminal::Restore();
    std::fprintf(stderr, "preview: internal error: %s\n", e.what());
    return exit_code::kInternal;
  }
}

}  // namespace

int RunOnRealHost(int (*program)(), const RealHostOptions& options) {
  // A console that went away (a closed pipe) is a failed write with its
  // report and exit code, not a kill by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  terminal::Init();
  sdl::InstallCrashHandlers();
  // Only the watcher thread takes the quit signals; every thread started from
  // here on inherits the mask.
  const sigset_t watched = sdl::WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  // Tighter timer wake-ups for the show's waits: on time instead of up to 50 us late.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

  sdl::ReportXErrorsInsteadOfExiting();
  std::string noDisplay;
  if (!sdl::OpenDisplay(noDisplay)) {
    // Nothing cleared the screen yet: the notice waits for no one.
    std::fputs(options.notice.c_str(), stderr);
    std::fprintf(stderr, "preview: no display to open the window on (%s)\n", noDisplay.c_str());
    return kNoDisplayExitCode;
  }
  sdl::WatchForLostDisplay();

  int exitCode = 0;
  sdl::RunControl control;
  {
    sdl::SignalWatcher watcher(control, watched);
    SdlVideo video(control);
    sdl::RealHost h(control, options);
    if (!h.OpenWindow()) {
      std::fprintf(stderr, "preview: cannot open the window: %s\n", sdl::WindowRefusedReason().c_str());
      return kNoDisplayExitCode;
    }
    {
      HostInstalled installed(h);
      // A jump back ends a run and begins the next.
      do {
        exitCode = RunProgram(program);
      } while (h.TakeRestart());
      if (h.ConsoleInWindow() && !h.QuitRequested()) {
        h.HoldLastScreen();
        if (h.QuitCode() > 0) exitCode = h.QuitCode();
      }
      // A show ended by an internal error still has its filter on: the
      // terminal reader stops before the terminal gets its mode back.
      h.Close();
    }
    terminal::Restore();
    sdl::PrintTimingReport(h);
  }
  terminal::Restore();
  return exitCode;
}

}  // namespace host
