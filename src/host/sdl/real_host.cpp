#include "host/sdl/real_host.h"

#include <SDL.h>
#include <pthread.h>
#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "host/exit_codes.h"
#include "host/host.h"
#include "host/sdl/lost_display.h"
#include "host/sdl/open_display.h"
#include "host/sdl/presenter.h"
#include "host/sdl/real_host_machine.h"
#include "host/sdl/signals.h"
#include "host/sdl/terminal.h"
#include "host/sdl/timing_report.h"
#include "host/sdl/window_events.h"
#include "host/sdl/x_error_report.h"
#include "host/text_screen.h"

namespace host {

namespace {

constexpr const char* kWindowTitle = "VORKANT preview";

// No wake-up may be on its way to the window while it is destroyed.
void CloseWindow(sdl::RealHost& h, sdl::Presenter& presenter) {
  h.HoldWakes();
  presenter.Close();
  h.ReleaseWakes();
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

  sdl::ReportXErrorsInsteadOfExiting();
  if (!sdl::OpenDisplay()) {
    // Nothing cleared the screen yet: the notice waits for no one.
    std::fputs(options.notice.c_str(), stderr);
    std::fputs("preview: no display to open the window on (is DISPLAY set?)\n", stderr);
    return kNoDisplayExitCode;
  }
  const Uint32 wakeEvent = SDL_RegisterEvents(1);

  int exitCode = 0;
  {
    sdl::RealHost h(wakeEvent, options);
    SetHost(&h);

    sdl::SignalWatcher watcher(h, watched);

    std::atomic<bool> demoDone{false};
    sdl::WatchForLostDisplay(h, demoDone);
    std::thread demo([&] {
      // Tighter timer wake-ups: waits return on time instead of up to 50 us late.
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      pthread_setname_np(pthread_self(), "demo");
      try {
        exitCode = program();
      } catch (const std::exception& e) {
        terminal::Restore();
        std::fprintf(stderr, "preview: internal error: %s\n", e.what());
        exitCode = exit_code::kInternal;
      }
      demoDone.store(true);
      h.PostWake();
    });

    sdl::Presenter presenter;
    auto frame = std::make_unique<IndexedFrame>();
    std::vector<uint32_t> text(kTextPixelWidth * kTextPixelHeight, 0);
    bool textShown = false;
    bool windowRefused = false;
    while (!demoDone.load()) {
      SDL_Event e;
      const bool polled = presenter.IsOpen() && h.GraphicsShown();
      h.SetFramesPolled(polled);
      // A frame that came before the flag was set has woken the loop anyway.
      const bool got = polled ? SDL_WaitEventTimeout(&e, h.MsPastNextRetrace()) == 1 : SDL_WaitEvent(&e) == 1;
      if (got) {
        do {
          if (e.type == wakeEvent) {
            h.WakeHandled();
          } else {
            sdl::HandleEvent(e, h, presenter);
          }
        } while (SDL_PollEvent(&e));
      }
      if (h.WindowWanted() && !presenter.IsOpen()) {
        textShown = false;
        // Refused once (a display of 256 colours), refused for good: the
        // show is ending, and says so once.
        if (!windowRefused && !presenter.Open(kWindowTitle, options.window)) {
          windowRefused = true;
          std::fprintf(stderr, "preview: cannot open the window: %s\n", SDL_GetError());
          h.RequestQuit(kNoDisplayExitCode);
        }
      } else if (!h.WindowWanted() && presenter.IsOpen()) {
        CloseWindow(h, presenter);
      }
      const bool textMode = h.ConsoleInWindow() && !h.GraphicsShown();
      if (h.TakeFrame(frame) && !textMode) {
        presenter.Show(*frame);
        h.NoteFrameShown();
      }
      if (textMode && presenter.IsOpen() && h.TakeTextScreen(text, !textShown))
        presenter.ShowText(text.data());
      textShown = textMode;
    }
    demo.join();
    // A program that ended at once (a message at start) may have ended before
    // the window opened.
    if (h.ConsoleInWindow() && !h.QuitRequested() && !presenter.IsOpen()) {
      presenter.Open(kWindowTitle, options.window);
    }
    if (h.ConsoleInWindow() && presenter.IsOpen() && !h.QuitRequested()) {
      h.TakeTextScreen(text, true);
      presenter.ShowText(text.data());
      sdl::HoldLastScreen(h, presenter);
      if (h.QuitCode() > 0) exitCode = h.QuitCode();
    }
    sdl::StopWatchingForLostDisplay();
    // A show ended by an internal error still has its filter on: the terminal
    // reader stops before the terminal gets its mode back.
    h.SetEscapeFilter(false);
    CloseWindow(h, presenter);
    h.Audio().Close();
    SetHost(nullptr);
    terminal::Restore();
    sdl::PrintTimingReport(h);

    watcher.Stop();
  }
  SDL_Quit();
  terminal::Restore();
  return exitCode;
}

}  // namespace host
