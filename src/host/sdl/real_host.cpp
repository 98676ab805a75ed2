#include "host/sdl/real_host.h"

#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/console.h"
#include "host/host.h"
#include "host/key_rules.h"
#include "host/sdl/audio.h"
#include "host/sdl/keys.h"
#include "host/sdl/presenter.h"
#include "host/sdl/quiet_stderr.h"
#include "host/sdl/terminal.h"
#include "host/text_screen.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWindowTitle = "VORKANT preview";
constexpr unsigned kShowSampleRate = 8000;
constexpr uint64_t kLateLimitNs = 2'000'000;

// How late the waits for a retrace returned, for the timing report.
struct Lateness {
  static constexpr uint64_t kBucketNs = 10'000;  // the distribution in 10 us steps up to 10 ms
  static constexpr size_t kBuckets = 1000;
  uint64_t count = 0;
  uint64_t sumNs = 0;
  uint64_t worstNs = 0;
  uint64_t overLimit = 0;
  uint32_t buckets[kBuckets + 1] = {};  // the last one: 10 ms and more

  void Add(uint64_t ns) {
    ++count;
    sumNs += ns;
    if (ns > worstNs) worstNs = ns;
    if (ns > kLateLimitNs) ++overLimit;
    ++buckets[std::min<uint64_t>(ns / kBucketNs, kBuckets)];
  }
  // The upper edge of the 10 us step in which the share q of all waits ends.
  double PercentileUs(double q) const {
    const auto want = static_cast<uint64_t>(q * static_cast<double>(count));
    uint64_t seen = 0;
    for (size_t i = 0; i <= kBuckets; ++i) {
      seen += buckets[i];
      if (seen > want) return static_cast<double>((i + 1) * kBucketNs) / 1e3;
    }
    return static_cast<double>(worstNs) / 1e3;
  }
  uint64_t Over(uint64_t ns) const {
    uint64_t n = 0;
    for (size_t i = ns / kBucketNs; i <= kBuckets; ++i) n += buckets[i];
    return n;
  }
};

KeyEntry KeyForEscape() {
  KeyEntry k;
  k.character = 27;
  k.scan = 1;
  return k;
}

class RealHost : public Host {
 public:
  RealHost(Uint32 wakeEvent, const RealHostOptions& options)
      : start_(Clock::now()),
        wakeEvent_(wakeEvent),
        consoleInWindow_(options.consoleInWindow),
        waker_([this] { WakerLoop(); }) {
    if (options.music) presetAnswer_ = *options.music ? 'Y' : 'N';
    notice_ = options.notice;
  }
  ~RealHost() override {
    terminal::StopEscapeReader(terminalReader_);
    {
      std::lock_guard<std::mutex> lock(wakerMu_);
      wakerStop_ = true;
    }
    wakerCv_.notify_one();
    waker_.join();
  }

  // ---- Host ----
  uint64_t Now() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - Start()).count());
  }

  void SleepUntil(uint64_t t) override {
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

  void ChargeFrameWork() override { CheckQuit(); }

  uint16_t MeasureSpeedTicks() override {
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

  uint32_t StartTimeOfDayHundredths() override {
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

  void GraphicsModeSet() override {
    if (!windowWanted_.exchange(true)) WakeMain();
  }
  void TextModeSet() override {
    if (windowWanted_.exchange(false)) WakeMain();
  }

  bool WantsFrame(uint64_t, bool newest) override { return newest && windowWanted_.load(); }

  // The demo thread only copies the frame; the window's thread converts
  // what changed.
  void DeliverFrame(uint64_t, const IndexedFrame& frame) override {
    *back_ = frame;
    {
      std::lock_guard<std::mutex> lock(frameMu_);
      slot_.swap(back_);
      fresh_ = true;
    }
    if (!framesPolled_.load()) WakeMain();
  }

  void SetEscapeFilter(bool on) override {
    if (on) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        escapeOnly_ = true;
      }
      // Outside the lock: the reader takes it to queue an Escape, and the stop
      // waits for the reader.
      terminal::StartEscapeReader(terminalReader_, [this] { PushKey(KeyForEscape()); });
    } else {
      terminal::StopEscapeReader(terminalReader_);
      std::lock_guard<std::mutex> lock(mu_);
      escapeOnly_ = false;
    }
  }

  bool KeyWaiting() override {
    CheckQuit();
    std::lock_guard<std::mutex> lock(mu_);
    return !queue_.empty();
  }

  bool TakeKey(KeyEntry& key) override {
    if (presetAnswer_ != 0) {
      // The answer given on the command line, shown as if it had been typed.
      key = KeyForCharacter(presetAnswer_);
      const char typed[2] = {presetAnswer_, 0};
      presetAnswer_ = 0;
      lastKeyAt_.store(Now());
      ConsoleWrite(typed);  // the driver reports failed writes of its own text
      return true;
    }
    const bool got = WaitForKey(key);
    if (got) lastKeyAt_.store(Now());
    return got;
  }

  int ConsoleWrite(std::string_view cp437) override {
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

  void ConsoleClear() override {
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

  int MusicStart(const std::string& path, unsigned rate) override { return audio_.Start(path, rate); }
  void MusicVolume(const uint8_t volumes[4]) override { audio_.SetVolumes(volumes); }
  void MusicStop() override { audio_.Stop(); }

  // ---- The main thread's side ----
  void RequestQuit(int code) {
    int none = -1;
    quitCode_.compare_exchange_strong(none, code);
    { std::lock_guard<std::mutex> lock(mu_); }
    cv_.notify_all();
    terminal::Wake();
    WakeMain();
  }

  // Time spent stopped (Ctrl+Z until fg) is not the show's time: it goes on
  // where it was, in step with the music, which was stopped too.
  void SkipStoppedTime(Clock::duration stopped) {
    stoppedNs_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(stopped).count());
    { std::lock_guard<std::mutex> lock(mu_); }
    cv_.notify_all();
  }

  // The window's key events and the terminal's Escape presses.
  void PushKey(const KeyEntry& k) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (escapeOnly_ && k.scan != 1) return;
      if (queue_.size() >= kKeyBufferSize) return;
      queue_.push_back(k);
    }
    cv_.notify_all();
    terminal::Wake();
  }

  // With the console in the window, the window stays open from the start.
  bool WindowWanted() const { return consoleInWindow_ || windowWanted_.load(); }
  bool ConsoleInWindow() const { return consoleInWindow_; }
  bool QuitRequested() const { return quitCode_.load() >= 0; }
  int QuitCode() const { return quitCode_.load(); }
  bool GraphicsShown() const { return windowWanted_.load(); }

  // The text screen as pixels, if it changed since the last call (or always
  // with force).
  bool TakeTextScreen(std::vector<uint32_t>& rgb, bool force) {
    std::lock_guard<std::mutex> lock(textMu_);
    if (!textFresh_ && !force) return false;
    textFresh_ = false;
    TextScreenRenderRgb(screen_, rgb.data(), true);
    return true;
  }

  // While the window shows the picture the main thread looks for a frame
  // just after each retrace instead of being woken for every one: a wake
  // through the window system costs more than drawing the frame.
  void SetFramesPolled(bool on) { framesPolled_.store(on); }
  // Milliseconds from now to a little after the next retrace.
  int MsPastNextRetrace() {
    const uint64_t now = Now();
    const uint64_t next = RetraceTime(FrameAt(now) + 1);
    return static_cast<int>((next - now) / 1'000'000) + 2;
  }

  // Takes the newest frame, if one came since the last call.
  bool TakeFrame(std::unique_ptr<IndexedFrame>& out) {
    std::lock_guard<std::mutex> lock(frameMu_);
    if (!fresh_) return false;
    out.swap(slot_);
    fresh_ = false;
    return true;
  }

  // The main thread handles the wake event before it reads any state, so
  // a wake that comes while it works is never lost.
  void WakeHandled() { wakePending_.store(false); }

  // Wakes the main thread from any thread, without touching the display.
  void PostWake() {
    {
      std::lock_guard<std::mutex> lock(wakerMu_);
      ++wakes_;
    }
    wakerCv_.notify_one();
  }

  void SetNotice(std::string text) { notice_ = std::move(text); }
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

  bool WaitForKey(KeyEntry& key) {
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

  bool PopKey(KeyEntry& key) {
    std::lock_guard<std::mutex> lock(mu_);
    if (queue_.empty()) return false;
    key = queue_.front();
    queue_.pop_front();
    return true;
  }

  void WakeMain() {
    if (wakePending_.exchange(true)) return;
    PostWake();
  }

  // SDL wakes a main thread waiting for events through the X connection; if
  // the server has gone, that call never comes back. So the show's thread
  // never makes it: it must always be free to put the machine back.
  void WakerLoop() {
    pthread_setname_np(pthread_self(), "waker");
    std::unique_lock<std::mutex> lock(wakerMu_);
    for (;;) {
      wakerCv_.wait(lock, [this] { return wakes_ > 0 || wakerStop_; });
      if (wakes_ == 0) return;
      --wakes_;
      lock.unlock();
      SDL_Event e{};
      e.type = wakeEvent_;
      SDL_PushEvent(&e);
      lock.lock();
    }
  }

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
  std::thread waker_;  // last: it starts in the constructor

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
  std::string notice_;
  Lateness retraceWaits_;  // written by the demo thread, read after it ended
  Lateness allWaits_;
  std::atomic<uint64_t> lastKeyAt_{0};
  uint64_t firstShownAt_ = 0;  // main thread only
  uint64_t answerBeforeFirstFrame_ = 0;
};

// ---- Signals and crashes ----------------------------------------------------

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

void OnCrash(int sig) {
  // The terminal must not stay in raw mode; then die as the signal would.
  terminal::Restore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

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

// ---- A display that goes away ------------------------------------------------

// What the end after a lost display needs: it runs on the main thread,
// inside the display library, which it never returns to.
struct LostDisplay {
  RealHost* host = nullptr;
  const std::atomic<bool>* demoDone = nullptr;
};
LostDisplay gLostDisplay;

[[noreturn]] void EndOnLostDisplay() {
  if (gLostDisplay.host) {
    // The show puts the machine back on its own thread, as after a signal:
    // music stopped, module files blank.
    gLostDisplay.host->RequestQuit(kDisplayLostExitCode);
    for (int i = 0; i < 500 && !gLostDisplay.demoDone->load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  terminal::Restore();
  std::fputs("preview: the display was lost, the show ends\n", stderr);
  std::fflush(stderr);
  // Nothing of the display library may run again, not even its clean-up.
  std::_Exit(kDisplayLostExitCode);
}

// Xlib calls this when the connection to the server breaks (server gone,
// window killed); its own handler would print and exit(1). It may come on
// the main thread and on the waker at once: the first one ends the program.
std::atomic<bool> gDisplayLostSeen{false};
int OnDisplayIoError(void*) {
  if (!gDisplayLostSeen.exchange(true)) EndOnLostDisplay();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void WatchForLostDisplay() {
  // SDL has loaded libX11 itself when it talks to an X server; the handler
  // is one for the whole process. Other video drivers leave it unloaded.
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using Handler = int (*)(void*);
  auto set = reinterpret_cast<Handler (*)(Handler)>(::dlsym(x11, "XSetIOErrorHandler"));
  if (set) set(&OnDisplayIoError);
  ::dlclose(x11);  // only the reference taken here
}

// ---- Start-up ---------------------------------------------------------------

bool OpenDisplay() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Measured here: the software renderer costs about a fifth of the CPU when
  // the window surface is not itself drawn through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  {
    sdl::QuietStderr quiet;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  }
  // With no display SDL quietly picks a driver that shows nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
      std::strcmp(driver, "evdev") == 0) {
    SDL_Quit();
    return false;
  }
  SDL_StopTextInput();
  return true;
}

double CpuSeconds() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void PrintTimingReport(RealHost& h) {
  const char* env = std::getenv("PREVIEW_TIMING_REPORT");
  if (!env || std::strcmp(env, "1") != 0) return;
  const double wall = static_cast<double>(h.Now()) / 1e9;
  const double cpu = CpuSeconds();
  auto line = [](const char* what, const Lateness& l) {
    std::fprintf(stderr, "timing: %s %llu, late mean %.1f us, worst %.1f us, over 2 ms %llu\n", what,
                 static_cast<unsigned long long>(l.count),
                 l.count ? static_cast<double>(l.sumNs) / static_cast<double>(l.count) / 1e3 : 0.0,
                 static_cast<double>(l.worstNs) / 1e3, static_cast<unsigned long long>(l.overLimit));
  };
  line("retrace waits", h.RetraceWaits());
  line("all waits", h.AllWaits());
  const Lateness& r = h.RetraceWaits();
  std::fprintf(stderr,
               "timing: retrace lateness p50 %.0f us, p90 %.0f us, p99 %.0f us, p99.9 %.0f us; "
               "over 0.2 ms %llu, over 1 ms %llu\n",
               r.PercentileUs(0.5), r.PercentileUs(0.9), r.PercentileUs(0.99), r.PercentileUs(0.999),
               static_cast<unsigned long long>(r.Over(200'000)),
               static_cast<unsigned long long>(r.Over(1'000'000)));
  std::fprintf(stderr, "timing: cpu %.2f s over %.2f s wall = %.1f%% of a core\n", cpu, wall,
               wall > 0 ? 100.0 * cpu / wall : 0.0);
  if (h.FirstShownAt() != 0) {
    std::fprintf(stderr, "timing: first frame shown %.1f ms after the answer\n",
                 static_cast<double>(h.FirstShownAt() - h.AnswerBeforeFirstFrame()) / 1e6);
  }
}

// What a window event asks of the show. The window's own matters (a repaint,
// the fullscreen toggle) are done here, for the show and its last screen alike.
enum class WindowAsk { Nothing, Close, Key };

WindowAsk TakeWindowEvent(const SDL_Event& e, sdl::Presenter& presenter, KeyEntry& key) {
  switch (e.type) {
    case SDL_QUIT:
      return WindowAsk::Close;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != presenter.WindowId()) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return WindowAsk::Close;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        presenter.Repaint();
      }
      break;
    case SDL_KEYDOWN:
      if (sdl::IsFullscreenToggle(e.key.keysym)) {
        if (!e.key.repeat) presenter.ToggleFullscreen();
        break;
      }
      if (auto k = sdl::PcKeyFor(e.key.keysym)) {
        key = *k;
        return WindowAsk::Key;
      }
      break;
    default:
      break;
  }
  return WindowAsk::Nothing;
}

// After the program ended with the console in the window: its last screen
// stays until a key is pressed or the window is closed.
void HoldLastScreen(RealHost& h, sdl::Presenter& presenter) {
  for (;;) {
    if (h.QuitRequested()) return;  // a signal
    SDL_Event e;
    // A signal's wake-up may be folded into one already handled: look again
    // every tenth of a second.
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    KeyEntry key;
    if (TakeWindowEvent(e, presenter, key) != WindowAsk::Nothing) return;
  }
}

void HandleEvent(const SDL_Event& e, RealHost& h, sdl::Presenter& presenter) {
  KeyEntry key;
  switch (TakeWindowEvent(e, presenter, key)) {
    case WindowAsk::Close:
      h.RequestQuit(0);
      break;
    case WindowAsk::Key:
      h.PushKey(key);
      break;
    case WindowAsk::Nothing:
      break;
  }
}

}  // namespace

int RunOnRealHost(int (*program)(), const RealHostOptions& options) {
  // A console that went away (a closed pipe) is a failed write with its
  // report and exit code, not a kill by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  terminal::Init();
  InstallCrashHandlers();
  // Only the watcher thread takes the quit signals; every thread started from
  // here on inherits the mask.
  const sigset_t watched = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);

  if (!OpenDisplay()) {
    std::fputs("preview: no display to open the window on (is DISPLAY set?)\n", stderr);
    return kNoDisplayExitCode;
  }
  const Uint32 wakeEvent = SDL_RegisterEvents(1);

  int exitCode = 0;
  {
    RealHost h(wakeEvent, options);
    if (!h.Audio().Open(kShowSampleRate)) {
      h.SetNotice(options.notice + "preview: no sound device, the show runs silently\n");
    }
    SetHost(&h);

    std::atomic<bool> stopWatcher{false};
    std::thread watcher([&] {
      pthread_setname_np(pthread_self(), "signals");
      for (;;) {
        int sig = 0;
        if (sigwait(&watched, &sig) != 0) continue;
        if (sig == SIGUSR2) {
          if (stopWatcher.load()) return;
          continue;
        }
        if (sig == SIGTSTP) {
          const Clock::time_point stopped = Clock::now();
          terminal::Suspend();  // returns once continued
          h.SkipStoppedTime(Clock::now() - stopped);
          continue;
        }
        if (sig == SIGCONT) {
          terminal::Resume();
          continue;
        }
        terminal::Restore();
        h.RequestQuit(128 + sig);
      }
    });

    std::atomic<bool> demoDone{false};
    gLostDisplay = {&h, &demoDone};
    WatchForLostDisplay();
    std::thread demo([&] {
      // Tighter timer wake-ups: waits return on time instead of up to 50 us late.
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      pthread_setname_np(pthread_self(), "demo");
      try {
        exitCode = program();
      } catch (const std::exception& e) {
        terminal::Restore();
        std::fprintf(stderr, "preview: internal error: %s\n", e.what());
        exitCode = 70;
      }
      demoDone.store(true);
      h.PostWake();
    });

    sdl::Presenter presenter;
    auto frame = std::make_unique<IndexedFrame>();
    std::vector<uint32_t> text(kTextPixelWidth * kTextPixelHeight, 0);
    bool textShown = false;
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
            HandleEvent(e, h, presenter);
          }
        } while (SDL_PollEvent(&e));
      }
      if (h.WindowWanted() && !presenter.IsOpen()) {
        textShown = false;
        if (!presenter.Open(kWindowTitle, options.window)) {
          std::fprintf(stderr, "preview: cannot open the window: %s\n", SDL_GetError());
          h.RequestQuit(kNoDisplayExitCode);
        }
      } else if (!h.WindowWanted() && presenter.IsOpen()) {
        presenter.Close();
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
      HoldLastScreen(h, presenter);
      if (h.QuitCode() > 0) exitCode = h.QuitCode();
    }
    gLostDisplay = {};
    // A show ended by an internal error still has its filter on: the terminal
    // reader stops before the terminal gets its mode back.
    h.SetEscapeFilter(false);
    presenter.Close();
    h.Audio().Close();
    SetHost(nullptr);
    terminal::Restore();
    PrintTimingReport(h);

    stopWatcher.store(true);
    pthread_kill(watcher.native_handle(), SIGUSR2);
    watcher.join();
  }
  SDL_Quit();
  terminal::Restore();
  return exitCode;
}

}  // namespace host
