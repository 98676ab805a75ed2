#include "host/web/web_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/fnv.h"
#include "host/frame_rgb.h"
#include "host/key_rules.h"
#include "host/module_renderer.h"
#include "host/web/page_bridge.h"
#include "host/web/page_scale.h"

namespace host::web {

namespace {

constexpr uint64_t kNsPerMs = 1'000'000;
constexpr uint64_t kNsPerUs = 1'000;
// The code a run ended by a jump back returns: never one the show gives.
constexpr int kRestartCode = -1;

// Key stamps fall on whole microseconds, so that a replay given them in
// decimal seconds lands on the same nanosecond.
uint64_t UpToMicrosecond(uint64_t ns) {
  return (ns + kNsPerUs - 1) / kNsPerUs * kNsPerUs;
}

uint64_t MsToNs(double ms) {
  return ms <= 0 ? 0 : static_cast<uint64_t>(std::llround(ms * static_cast<double>(kNsPerMs)));
}

double NsToMs(uint64_t ns) {
  return static_cast<double>(ns) / static_cast<double>(kNsPerMs);
}

}  // namespace

WebHost::WebHost(const std::optional<StartPoint>& start)
    : timeOfDay_(LocalTimeOfDayHundredths()),
      rgba_(640 * 400 * 4),
      record_(PageRecordsRun()),
      consoleHash_(kFnvStart),
      player_(MakeModuleRenderer()) {
  sliceStart_ = WallClockMs();
  if (start) ahead_.Aim(*start);
}

void WebHost::Mark(const char* part) {
  NotePart(part, FrameAt(now_));
  if (ahead_.OnMark(part, now_)) Land();
}

void WebHost::TakePageActions() {
  for (PageAction a; (a = TakePageAction()) != PageAction::kNone;) {
    // One jump at a time; before the intro there is no part to leave.
    if (ahead_.Active() || restart_ || ahead_.CurrentPart().empty()) continue;
    if (a == PageAction::kNextPart) {
      ahead_.AimAtNextPart();
      if (ahead_.Active()) JumpBegins();
      continue;
    }
    // To the part before the current one (the intro from the intro): a new
    // run, run ahead to it. The end screen has nothing to go back into.
    size_t i = 0;
    while (i < kShowPartCount && ahead_.CurrentPart() != kShowParts[i]) ++i;
    if (i == kShowPartCount) continue;
    restart_ = StartPoint{kShowParts[i == 0 ? 0 : i - 1], 0};
    JumpBegins();
  }
}

void WebHost::CheckRestart() {
  if (!restart_ || restartThrown_) return;
  // Once: the machine is then put back without another.
  restartThrown_ = true;
  throw QuitRequest{kRestartCode};
}

bool WebHost::TakeRestart() {
  if (!restart_) return false;
  ahead_.Aim(*restart_);
  restart_.reset();
  restartThrown_ = false;
  restarting_ = true;
  replayed_ = 0;
  // Keys the ended run had not taken are not the new run's.
  keys_.buffer.clear();
  return true;
}

void WebHost::RunAheadTo(uint64_t t) {
  // The page still handles its events now and then: a long jump takes a
  // good part of a second.
  if (WallClockMs() - sliceStart_ > kSliceMs) {
    YieldToPage();
    sliceStart_ = WallClockMs();
  }
  if (t > now_) now_ = t;
  RenderSoundUpTo(now_);
  TakePageKeys();
  DeliverKeysUpTo(now_);
  if (ahead_.OnTime(now_)) Land();
}

void WebHost::Land() {
  // What the jump rendered keeps the module player in step; it is never heard.
  RenderSoundUpTo(now_);
  sound_.clear();
  restarting_ = false;
  JumpLanded(NsToMs(now_));
  // The mode the show is in now, from the landing on (the page kept its
  // picture through the jump).
  held_.push_back({now_, 0, graphics_, nullptr});
  if (musicStartedAhead_) {
    // Told after the page's clock moved: the sound is awaited from here.
    musicStartedAhead_ = false;
    MusicStarted(0, NsToMs(now_));
  }
  sliceStart_ = WallClockMs();
  PresentDue();
}

uint64_t WebHost::PageNs() const {
  return MsToNs(PageClockMs());
}

uint64_t WebHost::DisplayNs() const {
  return MsToNs(DisplayClockMs());
}

void WebHost::RenderSoundUpTo(uint64_t t) {
  const auto due = static_cast<uint64_t>(static_cast<Wide>(t) * kSoundRate / kNsPerSecond);
  if (due <= soundSamples_) return;
  const size_t from = sound_.size();
  // One step of emulated time is far below 2^32 samples (six days).
  sound_.resize(from + static_cast<size_t>(due - soundSamples_));
  if (player_) {
    player_->Render(sound_.data() + from, sound_.size() - from);
  } else {
    std::fill(sound_.begin() + static_cast<std::ptrdiff_t>(from), sound_.end(), int16_t{0});
  }
  soundSamples_ = due;
  // A jump is rendered only to keep the module player in step.
  if (ahead_.Active()) sound_.clear();
}

void WebHost::BeforeWait() {
  HandOverSound();
  // The page shows the text screen only as it stands when the program waits:
  // a clear followed by a write is one change on the screen.
  if (consoleChanged_) PresentConsole();
}

void WebHost::HandOverSound() {
  if (sound_.empty()) return;
  PushSound(sound_.data(), sound_.size(), soundSamples_ - sound_.size());
  sound_.clear();
}

double WebHost::NextHeldMs() const {
  return held_.empty() ? -1.0 : static_cast<double>(held_.front().at) / static_cast<double>(kNsPerMs);
}

void WebHost::AdvanceTo(uint64_t t) {
  CheckRestart();
  if (ahead_.Active()) {
    RunAheadTo(t);
    return;
  }
  // The sound up to t goes to the page before the wait: nothing the program
  // does can change it (a key pressed meanwhile is seen at t, as in a
  // replay; a module that ends on the way is silence from its end, as the
  // renderer makes it), and handed over only after the wake every sleep's
  // sound would arrive a sleep late.
  if (t > now_) RenderSoundUpTo(t);
  // Ahead of the page: the page wakes the program at the animation frame
  // that reaches t (no frame before it costs the program anything), or at
  // the one that is due to show a held-back picture.
  for (;;) {
    pageNs_ = PageNs();
    if (t <= pageNs_) break;
    BeforeWait();
    WaitForPageClock(static_cast<double>(t) / static_cast<double>(kNsPerMs), NextHeldMs());
    sliceStart_ = WallClockMs();
    PresentDue();
  }
  // Behind the page (catching up after a hidden tab): run on, but let the
  // page handle its events now and then.
  if (WallClockMs() - sliceStart_ > kSliceMs) {
    BeforeWait();
    YieldToPage();
    sliceStart_ = WallClockMs();
    PresentDue();
  }
  if (graphics_ && IsRetraceBoundary(t)) NoteRetraceLateness(pageNs_ - t);
  if (t > now_) now_ = t;
  RenderSoundUpTo(now_);
  TakePageKeys();
  DeliverKeysUpTo(now_);
  TakePageActions();
}

void WebHost::TakePageKeys() {
  KeyEntry key;
  double atMs = 0;
  while (TakePageKey(key.character, key.scan, atMs)) {
    if (key.scan == 0) key = KeyForCharacter(static_cast<char>(key.character));
    const uint64_t pressed =
        atMs <= 0 ? 0 : static_cast<uint64_t>(std::llround(atMs * static_cast<double>(kNsPerMs)));
    // After every time already looked at, so the key is seen at its stamp
    // and not before, here and in a replay.
    uint64_t at = UpToMicrosecond(std::max(pressed, checkedUpTo_ + 1));
    if (!keys_.keys.empty()) at = std::max(at, keys_.keys.back().at);
    keys_.keys.push_back({at, key});
    NoteKeyTime(key.character, key.scan, at);
  }
}

void WebHost::DeliverKeysUpTo(uint64_t t) {
  checkedUpTo_ = std::max(checkedUpTo_, t);
  host::DeliverKeysUpTo(keys_, t);
}

void WebHost::SleepUntil(uint64_t t) {
  pacing_.Slept();
  AdvanceTo(t);
}

void WebHost::ChargeFrameWork() {
  if (pacing_.RanFlatOut()) AdvanceTo(now_ + FrameWorkNs(kSpeedTicks));
}

void WebHost::GraphicsModeSet() {
  graphics_ = true;
  // A jump's modes are not shown; its landing shows the one it ends in.
  if (ahead_.Active() || restart_) return;
  held_.push_back({now_, 0, true, nullptr});
  PresentDue();
}

void WebHost::TextModeSet() {
  graphics_ = false;
  if (ahead_.Active() || restart_) return;
  held_.push_back({now_, 0, false, nullptr});
  PresentDue();
}

bool WebHost::WantsFrame(uint64_t n, bool newest) {
  // Nothing of a jump is shown (nor recorded: a recorded jump is as the
  // viewer saw it).
  if (ahead_.Active()) return false;
  if (record_) return true;
  // Every frame that can still be the one on show at a refresh to come (not
  // only the newest: the program's sleeps end after the frames they span are
  // due on the display): frame n is on show until retrace n + 2.
  (void)newest;
  if (!graphics_) return false;
  if (RetraceTime(n + 2) > DisplayNs()) return true;
  // A display ahead of the program (one that cannot keep up, or a clock
  // that jumped) would refuse every frame: the picture still moves, late.
  return WallClockMs() - presentedMs_ >= kSliceMs;
}

void WebHost::DeliverFrame(uint64_t n, const IndexedFrame& frame) {
  if (record_)
    NoteFrameHash(n, Fnv(frame.dac, sizeof frame.dac, Fnv(frame.pixels, sizeof frame.pixels)), frame.text);
  // Frame n is whole at retrace n + 1 (when it is handed over) and on show
  // from then on.
  std::unique_ptr<IndexedFrame> copy;
  if (!spareFrames_.empty()) {
    copy = std::move(spareFrames_.back());
    spareFrames_.pop_back();
  } else {
    copy = std::make_unique<IndexedFrame>();
  }
  *copy = frame;
  held_.push_back({RetraceTime(n + 1), n, true, std::move(copy)});
  // The display further behind than the frames held for it (a clock that
  // stopped, a lead the page could not keep): the oldest goes up now, early,
  // so that the picture keeps moving instead of waiting for a time the
  // display never reaches.
  size_t frames = 0;
  for (const Held& h : held_) frames += h.frame ? 1 : 0;
  if (frames > kHeldFrames) PresentOldestFrame();
  PresentDue();
}

void WebHost::PresentOldestFrame() {
  while (!held_.empty()) {
    Held h = std::move(held_.front());
    held_.pop_front();
    if (!h.frame) {
      ShowGraphics(h.graphics);
      continue;
    }
    Present(h.n, *h.frame);
    spareFrames_.push_back(std::move(h.frame));
    return;
  }
}

void WebHost::PresentDue() {
  const uint64_t display = DisplayNs();
  // Of the frames due together only the newest is shown.
  std::unique_ptr<IndexedFrame> newest;
  uint64_t newestN = 0;
  while (!held_.empty() && held_.front().at <= display) {
    Held h = std::move(held_.front());
    held_.pop_front();
    if (h.frame) {
      if (newest) spareFrames_.push_back(std::move(newest));
      newest = std::move(h.frame);
      newestN = h.n;
      continue;
    }
    if (newest) {
      Present(newestN, *newest);
      spareFrames_.push_back(std::move(newest));
    }
    ShowGraphics(h.graphics);
  }
  if (newest) {
    Present(newestN, *newest);
    spareFrames_.push_back(std::move(newest));
  }
}

void WebHost::Present(uint64_t n, const IndexedFrame& frame) {
  presentedMs_ = WallClockMs();
  // Most frames repeat the one before (a still picture, a wait for a cue):
  // the page then only notes the frame's number.
  if (shown_ && shown_->text == frame.text &&
      std::memcmp(shown_->pixels, frame.pixels, sizeof frame.pixels) == 0 &&
      std::memcmp(shown_->dac, frame.dac, sizeof frame.dac) == 0) {
    PresentPicture(nullptr, n);
    return;
  }
  if (!shown_) shown_ = std::make_unique<IndexedFrame>();
  *shown_ = frame;
  uint8_t* picture = PictureToScale();
  uint32_t* out = reinterpret_cast<uint32_t*>(picture);
  if (frame.text) {
    std::fill(out, out + 320 * 200, 0xFF000000u);
  } else {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = 0xFF000000u | DacPixel(frame.dac + 3 * i, 0);
    for (int i = 0; i < 320 * 200; ++i) out[i] = colours[frame.pixels[i]];
  }
  PresentPicture(picture, n);
}

bool WebHost::KeyWaiting() {
  CheckRestart();
  TakePageKeys();
  DeliverKeysUpTo(now_);
  return !keys_.buffer.empty();
}

bool WebHost::TakeKey(KeyEntry& key) {
  if (restarting_ && replayed_ < answered_.size()) {
    // The run after a jump back: the question takes the keys it took before.
    key = KeyForCharacter(answered_[replayed_++]);
    return true;
  }
  for (;;) {
    CheckRestart();
    TakePageKeys();
    DeliverKeysUpTo(now_);
    TakePageActions();
    if (keys_.Take(key)) {
      // Before the show only the question reads keys.
      if (!keys_.escapeOnly && !restarting_ && key.character != 0)
        answered_ += static_cast<char>(key.character);
      return true;
    }
    if (keys_.next < keys_.keys.size()) {
      AdvanceTo(keys_.keys[keys_.next].at);
      continue;
    }
    BeforeWait();
    // Woken too when the next held-back change is due, so that it is shown.
    WaitForKey(NextHeldMs());
    sliceStart_ = WallClockMs();
    PresentDue();
  }
}

void WebHost::PresentConsole() {
  uint32_t* pixels = reinterpret_cast<uint32_t*>(rgba_.data());
  TextScreenRenderRgb(screen_, pixels, true);
  // 0x00RRGGBB to RGBA bytes (WebAssembly is little-endian): a pixel at a time.
  for (size_t i = 0; i < rgba_.size() / 4; ++i) {
    const uint32_t p = pixels[i];
    pixels[i] = 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
  }
  PresentText(rgba_.data(), screen_.chars);
  consoleChanged_ = false;
}

int WebHost::ConsoleWrite(std::string_view cp437) {
  // The run after a jump back says nothing: its question was answered
  // already, and the screen keeps the show's picture.
  if (restart_ || restarting_) return 0;
  consoleHash_ = Fnv(reinterpret_cast<const uint8_t*>(cp437.data()), cp437.size(), consoleHash_);
  TextScreenWrite(screen_, cp437);
  consoleChanged_ = true;
  return 0;
}

void WebHost::ConsoleClear() {
  if (restart_ || restarting_) return;
  TextScreenClear(screen_);
  consoleChanged_ = true;
}

// As on the virtual host: a change takes effect at the current emulated
// time, everything due before it rendered with the old state first.
int WebHost::MusicStart(const std::string& path, unsigned rate) {
  RenderSoundUpTo(now_);
  // One soundtrack clock for the whole run; the show always asks for 8000 Hz.
  (void)rate;
  if (!player_) return ModuleRenderer::kLoadFailedBase + 1;
  const int rc = player_->Start(path, kSoundRate);
  // A module begun in a jump is awaited from its landing on.
  if (rc == 0 && ahead_.Active()) {
    musicStartedAhead_ = true;
  } else {
    MusicStarted(rc, NsToMs(now_));
  }
  return rc;
}

void WebHost::MusicVolume(const uint8_t volumes[4]) {
  RenderSoundUpTo(now_);
  if (player_) player_->SetVolumes(volumes);
}

void WebHost::MusicChosen(bool on) {
  host::web::MusicChosen(on);
}

void WebHost::MusicStop() {
  RenderSoundUpTo(now_);
  if (player_) player_->Stop();
}

void WebHost::Finish() {
  RenderSoundUpTo(now_);
  BeforeWait();
  if (record_) NoteConsoleHash(consoleHash_);
  // What is still held back is not waited for; the mode it ends in is shown.
  for (const Held& h : held_)
    if (!h.frame) ShowGraphics(h.graphics);
  held_.clear();
}

}  // namespace host::web
