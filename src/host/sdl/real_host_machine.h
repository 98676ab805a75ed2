// The machine behind the show on the desktop: wall-clock time, keys from the
// window and the terminal, frames and text handed to the window's thread,
// the sound device. The show's thread calls the Host side; the main thread
// (the window's) calls the rest.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/sdl/audio.h"
#include "host/sdl/lateness.h"
#include "host/sdl/real_host.h"
#include "host/sdl/terminal.h"
#include "host/text_screen.h"

namespace host::sdl {

using Clock = std::chrono::steady_clock;

class RealHost : public Host {
 public:
  RealHost(Uint32 wakeEvent, const RealHostOptions& options);
  ~RealHost() override;

  // ---- Host ----
  uint64_t Now() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Start()).count());
  }
  void SleepUntil(uint64_t t) override;
  void ChargeFrameWork() override { CheckQuit(); }
  uint16_t MeasureSpeedTicks() override;
  uint32_t StartTimeOfDayHundredths() override;

  void GraphicsModeSet() override {
    if (!windowWanted_.exchange(true)) WakeMain();
  }
  void TextModeSet() override {
    if (windowWanted_.exchange(false)) WakeMain();
  }

  bool WantsFrame(uint64_t, bool newest) override { return newest && windowWanted_.load(); }
  void DeliverFrame(uint64_t, const IndexedFrame& frame) override;

  void SetEscapeFilter(bool on) override;
  bool KeyWaiting() override;
  bool TakeKey(KeyEntry& key) override;

  int ConsoleWrite(std::string_view cp437) override;
  void ConsoleClear() override;

  int MusicStart(const std::string& path, unsigned rate) override;
  void MusicVolume(const uint8_t volumes[4]) override { audio_.SetVolumes(volumes); }
  void MusicStop() override { audio_.Stop(); }

  // ---- The main thread's side ----
  void RequestQuit(int code);

  // Time spent stopped (Ctrl+Z until fg) is not the show's time: it goes on
  // where it was, in step with the music, which was stopped too.
  void SkipStoppedTime(Clock::duration stopped);

  // The window's key events and the terminal's Escape presses.
  void PushKey(const KeyEntry& k);

  // With the console in the window, the window stays open from the start.
  bool WindowWanted() const { return consoleInWindow_ || windowWanted_.load(); }
  bool ConsoleInWindow() const { return consoleInWindow_; }
  bool QuitRequested() const { return quitCode_.load() >= 0; }
  int QuitCode() const { return quitCode_.load(); }
  bool GraphicsShown() const { return windowWanted_.load(); }

  // The text screen as pixels, if it changed since the last call (or always
  // with force).
  bool TakeTextScreen(std::vector<uint32_t>& rgb, bool force);

  // While the window shows the picture the main thread looks for a frame
  // just after each retrace instead of being woken for every one: a wake
  // through the window system costs more than drawing the frame.
  void SetFramesPolled(bool on) { framesPolled_.store(on); }
  // Milliseconds from now to a little after the next retrace.
  int MsPastNextRetrace();

  // Takes the newest frame, if one came since the last call.
  bool TakeFrame(std::unique_ptr<IndexedFrame>& out);

  // The main thread handles the wake event before it reads any state, so
  // a wake that comes while it works is never lost.
  void WakeHandled() { wakePending_.store(false); }

  // Wakes the main thread from any thread, without touching the display.
  void PostWake();
  // SDL wakes a thread waiting for events by sending an X event to its
  // window; one sent while the window is being destroyed is an X error. The
  // main thread holds the wakes around closing the window: HoldWakes returns
  // once no wake is on its way, and the ones asked for meanwhile are posted
  // on release.
  void HoldWakes();
  void ReleaseWakes();

  sdl::AudioOut& Audio() { return audio_; }
  const Lateness& RetraceWaits() const { return retraceWaits_; }
  const Lateness& AllWaits() const { return allWaits_; }
  // For the start-up figures: when the last key was taken (the answer to the
  // question, until the show ends) and when the first frame was shown.
  uint64_t LastKeyAt() const { return lastKeyAt_.load(); }
  void NoteFrameShown() {
    if (firstShownAt_ == 0) {
      firstShownAt_ = Now();
      answerBeforeFirstFrame_ = lastKeyAt_.load();
    }
  }
  uint64_t FirstShownAt() const { return firstShownAt_; }
  uint64_t AnswerBeforeFirstFrame() const { return answerBeforeFirstFrame_; }

 private:
  Clock::time_point Start() const { return start_ + std::chrono::nanoseconds(stoppedNs_.load()); }

  void CheckQuit() {
    const int code = quitCode_.load();
    if (code >= 0) throw QuitRequest{code};
  }

  bool WaitForKey(KeyEntry& key);
  bool PopKey(KeyEntry& key);

  void WakeMain() {
    if (wakePending_.exchange(true)) return;
    PostWake();
  }
  void WakerLoop();

  const Clock::time_point start_;
  const Uint32 wakeEvent_;
  const bool consoleInWindow_;
  char presetAnswer_ = 0;  // the demo thread's only

  std::mutex textMu_;  // the text screen
  TextScreen screen_;
  bool textFresh_ = true;

  std::atomic<int64_t> stoppedNs_{0};
  std::atomic<int> quitCode_{-1};
  std::atomic<bool> windowWanted_{false};
  std::atomic<bool> wakePending_{false};
  std::atomic<bool> framesPolled_{false};

  std::mutex wakerMu_;  // the waker's count of wakes to post
  std::condition_variable wakerCv_;
  int wakes_ = 0;
  bool wakerStop_ = false;
  bool wakesHeld_ = false;
  bool pushing_ = false;  // the waker is inside SDL_PushEvent
  std::thread waker_;     // last: it starts in the constructor

  std::mutex mu_;  // the key queue and the filter; sleeps wait on cv_
  std::condition_variable cv_;
  std::deque<KeyEntry> queue_;
  bool escapeOnly_ = false;

  std::mutex frameMu_;  // the latest-frame slot
  std::unique_ptr<IndexedFrame> slot_ = std::make_unique<IndexedFrame>();
  bool fresh_ = false;
  std::unique_ptr<IndexedFrame> back_ = std::make_unique<IndexedFrame>();  // the demo thread's

  terminal::EscapeReader terminalReader_;  // runs while the filter is on

  sdl::AudioOut audio_;
  bool audioOpenTried_ = false;  // the demo thread's
  std::string notice_;
  Lateness retraceWaits_;  // written by the demo thread, read after it ended
  Lateness allWaits_;
  std::atomic<uint64_t> lastKeyAt_{0};
  uint64_t firstShownAt_ = 0;  // main thread only
  uint64_t answerBeforeFirstFrame_ = 0;
};

}  // namespace host::sdl
