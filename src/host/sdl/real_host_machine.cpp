#include "host/sdl/real_host_machine.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "host/console.h"
#include "host/key_rules.h"

namespace host::sdl {

RealHost::RealHost(Uint32 wakeEvent, const RealHostOptions& options)
    : start_(Clock::now()),
      wakeEvent_(wakeEvent),
      consoleInWindow_(options.consoleInWindow),
      waker_([this] { WakerLoop(); }) {
  if (options.music) presetAnswer_ = *options.music ? 'Y' : 'N';
  notice_ = options.notice;
}

RealHost::~RealHost() {
  terminal::StopEscapeReader(terminalReader_);
  {
    std::lock_guard<std::mutex> lock(wakerMu_);
    wakerStop_ = true;
  }
  wakerCv_.notify_all();
  waker_.join();
}

void RealHost::SleepUntil(uint64_t t) {
  CheckQuit();
  {
    std::unique_lock<std::mutex> lock(mu_);
    // The deadline moves when the program was stopped meanwhile.
    for (;;) {
      const Clock::time_point deadline = Start() + std::chrono::nanoseconds(t);
      if (quitCode_.load() >= 0 || Clock::now() >= deadline) break;
      cv_.wait_until(lock, deadline);
    }
  }
  CheckQuit();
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

// The demo thread only copies the frame; the window's thread converts
// what changed.
void RealHost::DeliverFrame(uint64_t, const IndexedFrame& frame) {
  *back_ = frame;
  {
    std::lock_guard<std::mutex> lock(frameMu_);
    slot_.swap(back_);
    fresh_ = true;
  }
  if (!framesPolled_.load()) WakeMain();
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
  std::lock_guard<std::mutex> lock(mu_);
  return !queue_.empty();
}

bool RealHost::TakeKey(KeyEntry& key) {
  if (presetAnswer_ != 0) {
    // The answer given on the command line, taken as a key typed at the
    // question: like one, it is not echoed.
    key = KeyForCharacter(presetAnswer_);
    presetAnswer_ = 0;
    lastKeyAt_.store(Now());
    return true;
  }
  const bool got = WaitForKey(key);
  if (got) lastKeyAt_.store(Now());
  return got;
}

int RealHost::ConsoleWrite(std::string_view cp437) {
  if (!consoleInWindow_) return console::Write(cp437);
  {
    std::lock_guard<std::mutex> lock(textMu_);
    TextScreenWrite(screen_, cp437);
    textFresh_ = true;
  }
  WakeMain();
  // The window is the console; a copy goes to stdout for whoever reads it.
  console::Write(cp437);
  return 0;
}

void RealHost::ConsoleClear() {
  console::Clear();
  if (consoleInWindow_) {
    {
      std::lock_guard<std::mutex> lock(textMu_);
      TextScreenClear(screen_);
      textFresh_ = true;
    }
    WakeMain();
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

void RealHost::RequestQuit(int code) {
  int none = -1;
  quitCode_.compare_exchange_strong(none, code);
  { std::lock_guard<std::mutex> lock(mu_); }
  cv_.notify_all();
  terminal::Wake();
  WakeMain();
}

void RealHost::SkipStoppedTime(Clock::duration stopped) {
  stoppedNs_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(stopped).count());
  { std::lock_guard<std::mutex> lock(mu_); }
  cv_.notify_all();
}

void RealHost::PushKey(const KeyEntry& k) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (escapeOnly_ && k.scan != 1) return;
    if (queue_.size() >= kKeyBufferSize) return;
    queue_.push_back(k);
  }
  cv_.notify_all();
  terminal::Wake();
}

bool RealHost::TakeTextScreen(std::vector<uint32_t>& rgb, bool force) {
  std::lock_guard<std::mutex> lock(textMu_);
  if (!textFresh_ && !force) return false;
  textFresh_ = false;
  TextScreenRenderRgb(screen_, rgb.data(), true);
  return true;
}

int RealHost::MsPastNextRetrace() {
  const uint64_t now = Now();
  const uint64_t next = RetraceTime(FrameAt(now) + 1);
  return static_cast<int>((next - now) / 1'000'000) + 2;
}

bool RealHost::TakeFrame(std::unique_ptr<IndexedFrame>& out) {
  std::lock_guard<std::mutex> lock(frameMu_);
  if (!fresh_) return false;
  out.swap(slot_);
  fresh_ = false;
  return true;
}

void RealHost::PostWake() {
  {
    std::lock_guard<std::mutex> lock(wakerMu_);
    ++wakes_;
  }
  wakerCv_.notify_all();
}

void RealHost::HoldWakes() {
  std::unique_lock<std::mutex> lock(wakerMu_);
  wakesHeld_ = true;
  // A push stuck on a server that has gone ends in the lost display's exit;
  // the wait does not outlast that.
  wakerCv_.wait_for(lock, std::chrono::seconds(2), [this] { return !pushing_; });
}

void RealHost::ReleaseWakes() {
  {
    std::lock_guard<std::mutex> lock(wakerMu_);
    wakesHeld_ = false;
  }
  wakerCv_.notify_all();
}

bool RealHost::WaitForKey(KeyEntry& key) {
  if (consoleInWindow_) {
    // Only the window gives keys; there is no terminal to read.
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return quitCode_.load() >= 0 || !queue_.empty(); });
    lock.unlock();
    CheckQuit();
    return PopKey(key);
  }
  for (;;) {
    CheckQuit();
    if (PopKey(key)) return true;
    switch (terminal::ReadKey(key)) {
      case terminal::ReadResult::Key:
        return true;
      case terminal::ReadResult::Woken:
        break;  // a window key or a quit: look again
      case terminal::ReadResult::EndOfInput:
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

// SDL wakes a main thread waiting for events through the X connection; if
// the server has gone, that call never comes back. So the show's thread
// never makes it: it must always be free to put the machine back.
void RealHost::WakerLoop() {
  pthread_setname_np(pthread_self(), "waker");
  std::unique_lock<std::mutex> lock(wakerMu_);
  for (;;) {
    wakerCv_.wait(lock, [this] { return (wakes_ > 0 && !wakesHeld_) || wakerStop_; });
    if (wakerStop_) return;
    --wakes_;
    pushing_ = true;
    lock.unlock();
    SDL_Event e{};
    e.type = wakeEvent_;
    SDL_PushEvent(&e);
    lock.lock();
    pushing_ = false;
    wakerCv_.notify_all();
  }
}

}  // namespace host::sdl
