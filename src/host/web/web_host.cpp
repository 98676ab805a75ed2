#include "host/web/web_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/frame_rgb.h"
#include "host/key_rules.h"
#include "host/module_renderer.h"
#include "host/web/page_bridge.h"

namespace host::web {

namespace {

constexpr uint64_t kNsPerMs = 1'000'000;
constexpr uint64_t kNsPerUs = 1'000;

// Key stamps fall on whole microseconds, so that a replay given them in
// decimal seconds lands on the same nanosecond.
uint64_t UpToMicrosecond(uint64_t ns) {
  return (ns + kNsPerUs - 1) / kNsPerUs * kNsPerUs;
}

uint32_t Rgba(const uint8_t* dac) {
  auto c = [](uint8_t v) { return uint32_t{DacLevel(v)}; };
  return 0xFF000000u | c(dac[2]) << 16 | c(dac[1]) << 8 | c(dac[0]);
}

}  // namespace

WebHost::WebHost() : timeOfDay_(LocalTimeOfDayHundredths()), rgba_(640 * 400 * 4) {
  sliceStart_ = WallClockMs();
}

uint64_t WebHost::PageNs() const {
  const double ms = PageClockMs();
  return ms <= 0 ? 0 : static_cast<uint64_t>(std::llround(ms * static_cast<double>(kNsPerMs)));
}

void WebHost::AdvanceTo(uint64_t t) {
  // Ahead of the page: the page wakes the program at the animation frame
  // that reaches t (no frame before it costs the program anything).
  for (;;) {
    pageNs_ = PageNs();
    if (t <= pageNs_) break;
    WaitForPageClock(static_cast<double>(t) / static_cast<double>(kNsPerMs));
    sliceStart_ = WallClockMs();
  }
  // Behind the page (catching up after a hidden tab): run on, but let the
  // page handle its events now and then.
  if (WallClockMs() - sliceStart_ > kSliceMs) {
    YieldToPage();
    sliceStart_ = WallClockMs();
  }
  if (graphics_ && IsRetraceBoundary(t)) NoteRetraceLateness(pageNs_ - t);
  if (t > now_) now_ = t;
  TakePageKeys();
  DeliverKeysUpTo(now_);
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
  sleptSinceCharge_ = true;
  AdvanceTo(t);
}

void WebHost::ChargeFrameWork() {
  // As on the virtual host: only a frame that ran flat out costs time.
  const bool paced = sleptSinceCharge_;
  sleptSinceCharge_ = false;
  if (!paced) AdvanceTo(now_ + FrameWorkNs(kSpeedTicks));
}

void WebHost::GraphicsModeSet() {
  graphics_ = true;
  ShowGraphics(true);
}

void WebHost::TextModeSet() {
  graphics_ = false;
  ShowGraphics(false);
}

bool WebHost::WantsFrame(uint64_t n, bool newest) {
  // Only a frame that can still be the one on show at the page's clock:
  // frame n is on show until retrace n + 2.
  return newest && graphics_ && RetraceTime(n + 2) > pageNs_;
}

void WebHost::DeliverFrame(uint64_t n, const IndexedFrame& frame) {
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
  uint32_t* out = reinterpret_cast<uint32_t*>(rgba_.data());
  if (frame.text) {
    std::fill(out, out + 320 * 200, 0xFF000000u);
  } else {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = Rgba(frame.dac + 3 * i);
    for (int i = 0; i < 320 * 200; ++i) out[i] = colours[frame.pixels[i]];
  }
  PresentPicture(rgba_.data(), n);
}

bool WebHost::KeyWaiting() {
  TakePageKeys();
  DeliverKeysUpTo(now_);
  return !keys_.buffer.empty();
}

bool WebHost::TakeKey(KeyEntry& key) {
  for (;;) {
    TakePageKeys();
    DeliverKeysUpTo(now_);
    if (!keys_.buffer.empty()) {
      key = keys_.buffer.front();
      keys_.buffer.pop_front();
      return true;
    }
    if (keys_.next < keys_.keys.size()) {
      AdvanceTo(keys_.keys[keys_.next].at);
      continue;
    }
    WaitForKey();
    sliceStart_ = WallClockMs();
  }
}

void WebHost::PresentConsole() {
  TextScreenRenderRgb(screen_, reinterpret_cast<uint32_t*>(rgba_.data()), true);
  // 0x00RRGGBB to RGBA bytes.
  for (size_t i = 0; i < rgba_.size(); i += 4) {
    const uint8_t r = rgba_[i + 2];
    const uint8_t b = rgba_[i];
    rgba_[i] = r;
    rgba_[i + 2] = b;
    rgba_[i + 3] = 0xFF;
  }
  PresentText(rgba_.data(), screen_.chars);
}

int WebHost::ConsoleWrite(std::string_view cp437) {
  TextScreenWrite(screen_, cp437);
  PresentConsole();
  return 0;
}

void WebHost::ConsoleClear() {
  TextScreenClear(screen_);
  PresentConsole();
}

int WebHost::MusicStart(const std::string& path, unsigned rate) {
  // The page's player mixes at its own rate; the show always asks for 8000 Hz.
  (void)rate;
  // Read whole before returning: the show blanks the file right after.
  std::ifstream f(path, std::ios::binary);
  if (!f) return ModuleRenderer::kUnreadable;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  // A bad module is reported by the player later, in the page; the show
  // goes on without music, as after a failed load on the desktop.
  // Started while catching up with the page's clock: the music begins where
  // it would be by now, so that it stays in time with the show.
  const uint64_t page = PageNs();
  const double lateMs = page > now_ ? static_cast<double>(page - now_) / static_cast<double>(kNsPerMs) : 0.0;
  MusicPlay(bytes.data(), bytes.size(), lateMs);
  return 0;
}

void WebHost::MusicVolume(const uint8_t volumes[4]) {
  // The page's player has one gain; the show always sets four equal volumes.
  const double sum = static_cast<double>(volumes[0]) + volumes[1] + volumes[2] + volumes[3];
  MusicGain(sum / 4.0 / 256.0);
}

void WebHost::MusicStop() {
  web::MusicStop();
}

}  // namespace host::web
