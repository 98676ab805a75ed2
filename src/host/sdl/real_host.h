// The machine behind the show on the desktop: wall-clock time, the window,
// keys from the window and the terminal, the sound device. The show runs on
// the main thread, which owns the window: every wait of the show's (a sleep,
// a key, a retrace) handles the window's events while it waits, and every
// frame is drawn as the display scans it out. Two threads beside it only ask
// things of it: the signal watcher (through RunControl) and the terminal's
// Escape reader (PushKey).
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/sdl/audio.h"
#include "host/sdl/keys.h"
#include "host/sdl/lateness.h"
#include "host/sdl/presenter.h"
#include "host/sdl/run_control.h"
#include "host/sdl/run_on_real_host.h"
#include "host/sdl/terminal.h"
#include "host/text_screen.h"
#include "host/viewer_controls.h"

namespace host::sdl {

using Clock = std::chrono::steady_clock;

class RealHost : public Host {
 public:
  RealHost(RunControl& control, const RealHostOptions& options);
  ~RealHost() override;
  RealHost(const RealHost&) = delete;
  RealHost& operator=(const RealHost&) = delete;

  // The window, before the program starts: shown at once with the console
  // in it, else hidden until the show's first graphics mode. False (with
  // SDL's reason) when the display refuses it.
  bool OpenWindow();

  // ---- Host ----
  // The show's time: the wall clock's, less the time paused, plus the time
  // a jump ahead passed over.
  uint64_t Now() override {
    const uint64_t wall = WallNs();
    return wall - pause_.HeldNs(wall) + aheadNs_;
  }
  void SleepUntil(uint64_t t) override;
  void ChargeFrameWork() override { CheckQuit(); }
  uint16_t MeasureSpeedTicks() override;
  uint32_t StartTimeOfDayHundredths() override;

  void GraphicsModeSet() override;
  void TextModeSet() override;

  bool WantsFrame(uint64_t, bool newest) override {
    // Nothing is shown while the show runs ahead.
    const bool shown = graphics_ && presenter_.IsShown() && !ahead_.Active();
    if (shown && !newest) ++framesPassed_;
    return newest && shown;
  }
  void DeliverFrame(uint64_t, const IndexedFrame& frame) override;
  bool WantsEveryRetrace() override { return graphics_ && presenter_.IsShown() && !ahead_.Active(); }

  void SetEscapeFilter(bool on) override;
  bool KeyWaiting() override;
  bool TakeKey(KeyEntry& key) override;

  int ConsoleWrite(std::string_view cp437) override;
  void ConsoleClear() override;

  int MusicStart(const std::string& path, unsigned rate) override;
  void MusicVolume(const uint8_t volumes[4]) override { audio_.SetVolumes(volumes); }
  void MusicStop() override { audio_.Stop(); }

  // To the descriptor PREVIEW_MARK_FD names, one line per part, for tests
  // that wait for a part of the show.
  void Mark(const char* part) override;

  // ---- From any thread ----
  // The terminal's Escape presses.
  void PushKey(const KeyEntry& k);

  // ---- Between runs of the program ----
  // A jump back is a new run that runs ahead to the part aimed at, with the
  // keys of the first run's question given again. True when one is asked
  // for: the host is then ready for the program's next run.
  bool TakeRestart();

  // ---- After the program ----
  bool ConsoleInWindow() const { return consoleInWindow_; }
  bool QuitRequested() const { return control_.QuitRequested(); }
  int QuitCode() const { return control_.quitCode.load(); }
  bool WindowShown() const { return presenter_.IsShown(); }
  // With the console in the window: its last screen stays until a key is
  // pressed, the window closed, or a signal comes.
  void HoldLastScreen();
  // The window closed and the sound device let go, before SDL ends.
  void Close();

  const Lateness& RetraceWaits() const { return retraceWaits_; }
  const Lateness& AllWaits() const { return allWaits_; }
  // How long each frame took to draw, the display's part included.
  const Lateness& Draws() const { return draws_; }
  // Frames the display scanned out while the window showed the picture but
  // that were never drawn: a newer one had ended by the time the show looked.
  uint64_t FramesPassed() const { return framesPassed_; }
  // Of those, the ones just before a frame that changed the picture: the
  // ones that may have held a picture of their own.
  uint64_t FramesMissed() const { return framesMissed_; }
  // Each part of the show: when it began, and the first frame drawn after.
  struct PartSeen {
    std::string part;
    uint64_t at = 0;                // the mark
    uint64_t frame = ~uint64_t{0};  // the first frame drawn after it
    uint64_t drawnAt = 0;
    uint64_t passedBefore = 0;  // FramesPassed() at the mark
    uint64_t missedBefore = 0;  // FramesMissed() at the mark
  };
  const std::vector<PartSeen>& Parts() const { return parts_; }
  // For the start-up figures: when the first frame was shown, and the last
  // key taken before it (the answer to the question).
  uint64_t FirstShownAt() const { return firstShownAt_; }
  uint64_t AnswerBeforeFirstFrame() const { return answerBeforeFirstFrame_; }

 private:
  Clock::time_point Start() const { return start_ + std::chrono::nanoseconds(control_.stoppedNs.load()); }
  uint64_t WallNs() const {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Start()).count());
  }
  // The wall-clock moment the show's clock reaches t (not paused).
  Clock::time_point WallFor(uint64_t t) const {
    return Start() + std::chrono::nanoseconds(t + pause_.HeldNs(WallNs()) - aheadNs_);
  }
  // The viewer's controls: a key of theirs, the end of a jump, the title
  // that says what is on.
  void UseViewerKey(ViewerKey k);
  void Land();
  void ShowControlsInTitle();

  void CheckQuit() {
    const int code = control_.quitCode.load();
    if (code >= 0) throw QuitRequest{code};
    // The run ends as a quit would end it (the machine put back), and the
    // next one begins.
    if (restart_ && !restartThrown_) {
      // Once: the machine is then put back without another.
      restartThrown_ = true;
      throw QuitRequest{kRestartCode};
    }
  }
  static constexpr int kRestartCode = -1;

  // Handles every event the window has sent and draws the text screen if it
  // changed: what a wait does before it blocks.
  void Pump();
  // Blocks until the display or another thread has something for the main
  // thread, or until the deadline.
  void WaitForInput(const Clock::time_point* deadline);
  void HandleEvent(const SDL_Event& e);
  void DrawText(bool force);

  bool WaitForKey(KeyEntry& key);
  bool PopKey(KeyEntry& key);

  RunControl& control_;
  const Clock::time_point start_;
  const RealHostOptions options_;
  const bool consoleInWindow_;
  char presetAnswer_ = 0;
  int markFd_ = -1;

  Presenter presenter_;
  bool graphics_ = false;  // the show is in a graphics mode
  Clock::time_point lastPump_{};

  TextScreen screen_;
  bool textFresh_ = true;
  std::vector<uint32_t> textRgb_ = std::vector<uint32_t>(kTextPixelWidth * kTextPixelHeight, 0);

  std::mutex mu_;  // the key queue and the filter, which the terminal reader fills
  std::deque<KeyEntry> queue_;
  bool escapeOnly_ = false;

  terminal::EscapeReader terminalReader_;  // runs while the filter is on

  AudioOut audio_;
  bool audioOpenTried_ = false;
  std::string notice_;
  Lateness retraceWaits_;
  Lateness allWaits_;
  Lateness draws_;
  uint64_t framesPassed_ = 0;
  uint64_t framesMissed_ = 0;
  uint64_t lastDrawn_ = 0;  // the frame last handed to the window, + 1
  std::vector<PartSeen> parts_;
  uint64_t lastKeyAt_ = 0;

  PauseClock pause_;
  RunAhead ahead_;
  SoundGain gain_;
  uint64_t aheadNs_ = 0;                     // show time a jump ahead passed over
  std::unique_ptr<IndexedFrame> lastFrame_;  // the one on show, for a screenshot
  std::optional<StartPoint> restart_;        // the part a jump back aims at
  bool restartThrown_ = false;
  bool restarting_ = false;  // the run after a jump back, until it lands
  std::string answered_;     // the keys the question took, for a run after a jump back
  size_t replayed_ = 0;
  uint64_t firstShownAt_ = 0;
  uint64_t answerBeforeFirstFrame_ = 0;
};

}  // namespace host::sdl
