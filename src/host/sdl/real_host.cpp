#include "host/sdl/real_host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/console.h"
#include "host/key_rules.h"
#include "host/sdl/screenshot.h"
#include "host/sdl/window_events.h"
#include "host/sdl/x_error_report.h"

namespace host::sdl {

namespace {

constexpr const char* kWindowTitle = "VORKANT preview";

// A show that polls for keys without waiting still sees the window's keys
// this often.
constexpr auto kPumpEvery = std::chrono::milliseconds(4);
// Where the display's connection is not known, a wait looks at the window
// this often.
constexpr int kBlindWaitMs = 10;

// The descriptor PREVIEW_MARK_FD names, if it is an open one.
int MarkDescriptor() {
  const char* v = std::getenv("PREVIEW_MARK_FD");
  if (!v || !*v) return -1;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(v, &end, 10);
  if (errno != 0 || *end != '\0' || fd < 3 || fd > 1 << 20) return -1;
  const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
  if (flags < 0) return -1;
  ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  return static_cast<int>(fd);
}

}  // namespace

RealHost::RealHost(RunControl& control, const RealHostOptions& options)
    : control_(control),
      start_(Clock::now()),
      options_(options),
      consoleInWindow_(options.consoleInWindow),
      markFd_(MarkDescriptor()) {
  if (options.music) presetAnswer_ = *options.music ? 'Y' : 'N';
  notice_ = options.notice;
  if (options.start) {
    ahead_.Aim(*options.start);
    audio_.Hold(true);
  }
}

RealHost::~RealHost() {
  Close();
}

bool RealHost::OpenWindow() {
  DisplayCall call(control_);
  if (!presenter_.Open(kWindowTitle, options_.window, consoleInWindow_)) return false;
  NoteWindowOnShow(presenter_.XWindow());
  lastPump_ = Clock::now();
  return true;
}

void RealHost::Close() {
  terminal::StopEscapeReader(terminalReader_);
  if (presenter_.IsOpen()) {
    DisplayCall call(control_);
    presenter_.Close();
  }
  audio_.Close();
}

// While paused the show is held here, inside whichever of its waits or
// polls came first: its clock, its music and its picture stay where they
// were, and the window still answers.
void RealHost::Pump() {
  for (;;) {
    lastPump_ = Clock::now();
    if (!presenter_.IsOpen()) return;
    {
      DisplayCall call(control_);
      SDL_Event e;
      while (SDL_PollEvent(&e)) HandleEvent(e);
      if (consoleInWindow_ && !graphics_) DrawText(false);
    }
    if (WindowLost()) control_.RequestQuit(kDisplayLostExitCode);
    if (!pause_.Paused() || control_.QuitRequested()) return;
    WaitForInput(nullptr);
  }
}

void RealHost::HandleEvent(const SDL_Event& e) {
  NoteWindowEvent(e);
  if (e.type == SDL_KEYDOWN && !e.key.repeat) {
    if (const std::optional<ViewerKey> k = ViewerKeyFor(e.key.keysym)) {
      UseViewerKey(*k);
      return;
    }
  }
  KeyEntry key;
  switch (TakeWindowEvent(e, presenter_, key)) {
    case WindowAsk::Close:
      control_.RequestQuit(0);
      break;
    case WindowAsk::Key:
      PushKey(key);
      break;
    case WindowAsk::Nothing:
      break;
  }
}

void RealHost::WaitForInput(const Clock::time_point* deadline) {
  struct timespec left {};
  struct timespec blind = {0, kBlindWaitMs * 1'000'000L};
  const struct timespec* timeout = nullptr;
  if (deadline) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now()).count();
    if (ns <= 0) return;
    left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    timeout = &left;
  }
  const int displayFd = presenter_.DisplayFd();
  if (displayFd < 0 && presenter_.IsOpen() && (!timeout || left.tv_sec > 0 || left.tv_nsec > blind.tv_nsec)) {
    timeout = &blind;
  }
  // A negative descriptor is left out by poll.
  struct pollfd fds[2] = {{displayFd, POLLIN, 0}, {terminal::WakeFd(), POLLIN, 0}};
  const int n = ::ppoll(fds, 2, timeout, nullptr);
  if (n > 0 && (fds[1].revents & POLLIN)) terminal::DrainWake();
}

void RealHost::SleepUntil(uint64_t t) {
  for (;;) {
    Pump();
    CheckQuit();
    if (ahead_.Active()) {
      // Running ahead: the wait takes no time; the music is rendered unheard
      // to the same moment.
      const uint64_t now = Now();
      if (t > now) {
        aheadNs_ += t - now;
        audio_.Skip(t - now);
      }
      if (ahead_.OnTime(Now())) Land();
      return;
    }
    // The deadline moves when the program was stopped or paused meanwhile.
    const Clock::time_point deadline = WallFor(t);
    if (Clock::now() >= deadline) break;
    WaitForInput(&deadline);
  }
  const uint64_t now = Now();
  const uint64_t late = now > t ? now - t : 0;
  allWaits_.Add(late);
  if (IsRetraceBoundary(t)) retraceWaits_.Add(late);
}

uint16_t RealHost::MeasureSpeedTicks() {
  // The loop takes microseconds here; one preemption could stretch a single
  // timing past the "too slow" limit, so the fastest of a few counts.
  uint64_t best = ~uint64_t{0};
  for (int run = 0; run < 5; ++run) {
    volatile uint32_t counter = 0;
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < 4096; ++i) counter = counter + 1;
    const Clock::time_point end = Clock::now();
    best = std::min(best, static_cast<uint64_t>(
                              std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count()));
  }
  return static_cast<uint16_t>((static_cast<Wide>(best) * kPitHz / kNsPerSecond) % 65536u);
}

uint32_t RealHost::StartTimeOfDayHundredths() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  const auto sinceEpoch = now.time_since_epoch();
  const auto hundredths =
      (std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000) / 10;
  return static_cast<uint32_t>(local.tm_hour * 360000 + local.tm_min * 6000 + local.tm_sec * 100 +
                               hundredths);
}

void RealHost::GraphicsModeSet() {
  graphics_ = true;
  if (!presenter_.IsOpen()) return;  // refused at the start, or lost
  DisplayCall call(control_);
  presenter_.ShowWindow();
}

void RealHost::TextModeSet() {
  graphics_ = false;
  if (!presenter_.IsOpen()) return;
  DisplayCall call(control_);
  if (consoleInWindow_) {
    // Across a jump back the picture stays until the new run shows its own.
    if (!restart_ && !restarting_) DrawText(true);
  } else if (!restart_ && !restarting_) {
    presenter_.Close();
  }
}

bool RealHost::TakeRestart() {
  if (!restart_ || control_.QuitRequested()) return false;
  ahead_.Aim(*restart_);
  restart_.reset();
  restartThrown_ = false;
  restarting_ = true;
  replayed_ = 0;
  ShowControlsInTitle();
  return true;
}

// Drawn as the display scans it out: the picture is in the window by the
// time the show goes on to the next one.
void RealHost::DeliverFrame(uint64_t n, const IndexedFrame& frame) {
  {
    DisplayCall call(control_);
    const Clock::time_point begin = Clock::now();
    if (!lastFrame_) lastFrame_ = std::make_unique<IndexedFrame>();
    *lastFrame_ = frame;
    const bool changed = presenter_.Show(frame);
    if (changed && lastDrawn_ != 0 && n > lastDrawn_) framesMissed_ += n - lastDrawn_;
    lastDrawn_ = n + 1;
    draws_.Add(static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count()));
  }
  for (auto it = parts_.rbegin(); it != parts_.rend() && it->drawnAt == 0; ++it) {
    it->frame = n;
    it->drawnAt = Now();
  }
  if (firstShownAt_ == 0) {
    firstShownAt_ = Now();
    answerBeforeFirstFrame_ = lastKeyAt_;
  }
  if (WindowLost()) control_.RequestQuit(kDisplayLostExitCode);
}

void RealHost::SetEscapeFilter(bool on) {
  if (on) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      escapeOnly_ = true;
    }
    // Outside the lock: the reader takes it to queue an Escape, and the stop
    // waits for the reader. With the console in the window only the window
    // gives keys.
    if (!consoleInWindow_) terminal::StartEscapeReader(terminalReader_, [this] { PushKey(kEscapeKey); });
  } else {
    terminal::StopEscapeReader(terminalReader_);
    std::lock_guard<std::mutex> lock(mu_);
    escapeOnly_ = false;
  }
}

bool RealHost::KeyWaiting() {
  CheckQuit();
  if (Clock::now() - lastPump_ >= kPumpEvery) {
    Pump();
    CheckQuit();
  }
  std::lock_guard<std::mutex> lock(mu_);
  return !queue_.empty();
}

bool RealHost::TakeKey(KeyEntry& key) {
  if (restarting_ && replayed_ < answered_.size()) {
    // The run after a jump back: the question takes the keys it took before.
    key = KeyForCharacter(answered_[replayed_++]);
    return true;
  }
  if (presetAnswer_ != 0) {
    // The answer given on the command line, taken as a key typed at the
    // question: like one, it is not echoed.
    key = KeyForCharacter(presetAnswer_);
    answered_ += presetAnswer_;
    presetAnswer_ = 0;
    lastKeyAt_ = Now();
    return true;
  }
  const bool got = WaitForKey(key);
  if (got) lastKeyAt_ = Now();
  // Before the show only the question reads keys.
  if (got && !escapeOnly_ && !restarting_ && key.character != 0)
    answered_ += static_cast<char>(key.character);
  return got;
}

int RealHost::ConsoleWrite(std::string_view cp437) {
  // The run after a jump back says nothing until it lands: its question was
  // answered already.
  if (restarting_) return 0;
  if (!consoleInWindow_) return console::Write(cp437);
  TextScreenWrite(screen_, cp437);
  textFresh_ = true;
  // The window is the console; a copy goes to stdout for whoever reads it.
  console::Write(cp437);
  return 0;
}

void RealHost::ConsoleClear() {
  if (restarting_) return;
  console::Clear();
  if (consoleInWindow_) {
    TextScreenClear(screen_);
    textFresh_ = true;
  }
  // The start-up checks clear the screen first; a notice printed before
  // that would vanish, so it waits for the first clear.
  if (!notice_.empty()) {
    std::fputs(notice_.c_str(), stderr);
    std::fflush(stderr);
    notice_.clear();
  }
}

// The sound device is opened for the first module only: with the music off
// the show has no use for it, nor for its thread.
int RealHost::MusicStart(const std::string& path, unsigned rate) {
  if (!audioOpenTried_) {
    audioOpenTried_ = true;
    if (!audio_.Open(rate)) {
      std::fputs("preview: no sound device, the show runs silently\n", stderr);
      std::fflush(stderr);
    }
  }
  return audio_.Start(path, rate);
}

void RealHost::UseViewerKey(ViewerKey k) {
  switch (k) {
    case ViewerKey::kPause:
      if (pause_.Paused()) {
        pause_.Resume(WallNs());
      } else {
        pause_.Pause(WallNs());
      }
      audio_.Hold(pause_.Paused() || ahead_.Active());
      break;
    case ViewerKey::kMute:
      gain_.ToggleMute();
      audio_.SetGain(gain_);
      break;
    case ViewerKey::kLouder:
      gain_.Louder();
      audio_.SetGain(gain_);
      break;
    case ViewerKey::kSofter:
      gain_.Softer();
      audio_.SetGain(gain_);
      break;
    case ViewerKey::kNextPart:
      if (ahead_.Active() || pause_.Paused()) break;
      ahead_.AimAtNextPart();
      if (ahead_.Active()) audio_.Hold(true);
      break;
    case ViewerKey::kPreviousPart: {
      // To the part before the current one (the intro from the intro): a
      // new run, run ahead to it.
      if (ahead_.Active() || pause_.Paused() || restart_ || ahead_.CurrentPart().empty()) break;
      size_t i = 0;
      while (i < kShowPartCount && ahead_.CurrentPart() != kShowParts[i]) ++i;
      if (i == kShowPartCount) break;  // the end screen: nothing to go back into
      restart_ = StartPoint{kShowParts[i == 0 ? 0 : i - 1], 0};
      audio_.Hold(true);
      break;
    }
    case ViewerKey::kScreenshot: {
      int w = 0, h = 0;
      if (SDL_Window* window = SDL_GetWindowFromID(presenter_.WindowId())) SDL_GetWindowSize(window, &w, &h);
      const IndexedFrame none;
      const std::string said = SaveScreenshot(lastFrame_ && graphics_ ? *lastFrame_ : none, w, h,
                                              PicturesDir(), ScreenshotStamp());
      std::fputs(said.c_str(), stderr);
      std::fflush(stderr);
      break;
    }
  }
  ShowControlsInTitle();
}

// The jump is over: from here the show goes on at the viewer's pace.
void RealHost::Land() {
  restarting_ = false;
  audio_.Hold(pause_.Paused());
  ShowControlsInTitle();
}

void RealHost::ShowControlsInTitle() {
  std::string title = kWindowTitle;
  if (pause_.Paused()) title += " (paused)";
  if (ahead_.Active() || restart_) title += " (jumping)";
  if (gain_.Muted() || gain_.Percent() != 100) title += " (" + gain_.Describe() + ")";
  if (!presenter_.IsOpen()) return;
  DisplayCall call(control_);
  if (SDL_Window* w = SDL_GetWindowFromID(presenter_.WindowId())) SDL_SetWindowTitle(w, title.c_str());
}

void RealHost::Mark(const char* part) {
  if (ahead_.OnMark(part, Now())) Land();
  parts_.push_back(PartSeen{part, Now(), ~uint64_t{0}, 0, framesPassed_, framesMissed_});
  if (markFd_ < 0) return;
  std::string line = part;
  line += '\n';
  // A reader that has gone only ends the marks.
  if (::write(markFd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) markFd_ = -1;
}

void RealHost::PushKey(const KeyEntry& k) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (escapeOnly_ && k.scan != 1) return;
    if (queue_.size() >= kKeyBufferSize) return;
    queue_.push_back(k);
  }
  terminal::Wake();
}

void RealHost::DrawText(bool force) {
  if (!textFresh_ && !force) return;
  textFresh_ = false;
  TextScreenRenderRgb(screen_, textRgb_.data(), true);
  presenter_.ShowText(textRgb_.data());
}

void RealHost::HoldLastScreen() {
  if (!presenter_.IsOpen()) return;
  {
    DisplayCall call(control_);
    DrawText(true);
  }
  // A key pressed before the screen was there is not the one it waits for.
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.clear();
  }
  for (;;) {
    Pump();
    if (control_.QuitRequested()) return;  // a signal, the window closed or lost
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!queue_.empty()) return;
    }
    WaitForInput(nullptr);
  }
}

bool RealHost::WaitForKey(KeyEntry& key) {
  for (;;) {
    Pump();
    CheckQuit();
    if (PopKey(key)) return true;
    if (consoleInWindow_) {
      // Only the window gives keys; there is no terminal to read.
      WaitForInput(nullptr);
      continue;
    }
    const int displayFd = presenter_.DisplayFd();
    const int timeout = displayFd < 0 && presenter_.IsOpen() ? kBlindWaitMs : -1;
    switch (terminal::ReadKey(key, displayFd, timeout)) {
      case terminal::ReadResult::Key:
        return true;
      case terminal::ReadResult::Woken:
        break;  // the window, a key of its or a quit: look again
      case terminal::ReadResult::EndOfInput:
        Pump();
        CheckQuit();
        return PopKey(key);
    }
  }
}

bool RealHost::PopKey(KeyEntry& key) {
  std::lock_guard<std::mutex> lock(mu_);
  if (queue_.empty()) return false;
  key = queue_.front();
  queue_.pop_front();
  return true;
}

}  // namespace host::sdl
