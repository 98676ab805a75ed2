// The machine underneath the demo. The demo's platform layer (VGA model,
// keyboard, clock, music calls) talks to exactly this interface; a real host
// (window, sound card, wall clock) and a virtual host (emulated time, scripted
// keys, captured frames) stand behind it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

__extension__ using Wide = unsigned __int128;  // products of nanoseconds and rates

// ---- Time. Nanoseconds since program start. ---------------------------------
inline constexpr uint64_t kNsPerSecond = 1'000'000'000;

// The display: 70.086 frames per second; retrace n begins at n / 70.086 s and
// lasts two scan lines at 31.469 kHz.
inline constexpr uint64_t kFramesPerKiloSecond = 70086;
inline constexpr uint64_t kRetraceNs = 63554;
constexpr uint64_t RetraceTime(uint64_t n) {
  return static_cast<uint64_t>((static_cast<Wide>(n) * kNsPerSecond * 1000) / kFramesPerKiloSecond);
}
// The index of the last retrace that began at or before t.
constexpr uint64_t RetraceIndex(uint64_t t) {
  return static_cast<uint64_t>((static_cast<Wide>(t) * kFramesPerKiloSecond) /
                               (static_cast<Wide>(kNsPerSecond) * 1000));
}
// RetraceTime rounds down, so recheck the boundary to stay exact.
constexpr uint64_t FrameAt(uint64_t t) {
  uint64_t n = RetraceIndex(t);
  while (RetraceTime(n + 1) <= t) ++n;
  while (n > 0 && RetraceTime(n) > t) --n;
  return n;
}
constexpr bool InRetrace(uint64_t t) {
  return t - RetraceTime(FrameAt(t)) < kRetraceNs;
}
// A retrace begins or ends exactly at t: the moments a retrace wait aims for.
constexpr bool IsRetraceBoundary(uint64_t t) {
  const uint64_t n = FrameAt(t);
  return t == RetraceTime(n) || t == RetraceTime(n) + kRetraceNs;
}

// The PC system tick: 1193182 / 65536 Hz.
inline constexpr uint64_t kPitHz = 1193182;
constexpr uint64_t SystemTickTime(uint64_t k) {
  return static_cast<uint64_t>((static_cast<Wide>(k) * 65536 * kNsPerSecond + kPitHz - 1) / kPitHz);
}
constexpr uint64_t SystemTickIndex(uint64_t t) {
  uint64_t k = static_cast<uint64_t>((static_cast<Wide>(t) * kPitHz) / (65536ull * kNsPerSecond));
  while (SystemTickTime(k + 1) <= t) ++k;
  while (k > 0 && SystemTickTime(k) > t) --k;
  return k;
}

// ---- Frames. ----------------------------------------------------------------
// What the display scanned out: indexed pixels and the 6-bit DAC, or text mode
// (shown as black).
struct IndexedFrame {
  bool text = true;
  uint8_t pixels[320 * 200] = {};
  uint8_t dac[256 * 3] = {};
};

// ---- Keys. ------------------------------------------------------------------
struct KeyEntry {
  uint8_t character = 0;  // 0 for a key without a character
  uint8_t scan = 0;       // PC scan code (1 = Escape)
};

// Thrown out of any waiting or polling call when the run must end now: the
// window was closed, a signal arrived, or a capture reached its end time.
struct QuitRequest {
  int exitCode = 0;
};

// The show's full music level (of 256): where every module starts and every
// fade begins.
inline constexpr uint8_t kFullMusicVolume = 155;

// Another run holds a module file's lock only while it restores, loads and
// blanks the header (milliseconds); a lock held this long belongs to a run
// that hangs.
inline constexpr uint32_t kModuleLockWaitMs = 3000;

class Host {
 public:
  virtual ~Host() = default;

  // Time. SleepUntil blocks (or, emulated, jumps) until t; it may throw QuitRequest.
  virtual uint64_t Now() = 0;
  virtual void SleepUntil(uint64_t t) = 0;
  // Called once per poll of the keyboard by the effects: an emulated machine
  // charges the work of one unpaced frame here.
  virtual void ChargeFrameWork() {}
  // The interval-timer ticks (1193182 Hz) that a 4096-round empty loop takes.
  virtual uint16_t MeasureSpeedTicks() = 0;
  // How long, in wall-clock milliseconds, the run waits for another run to
  // let go of a module file before it gives up.
  virtual uint32_t ModuleLockWaitMs() { return kModuleLockWaitMs; }
  // The host's time of day at program start, in hundredths since midnight.
  virtual uint32_t StartTimeOfDayHundredths() = 0;

  // Display. GraphicsModeSet/TextModeSet tell the host the video mode changed.
  virtual void GraphicsModeSet() = 0;
  virtual void TextModeSet() = 0;
  // Frame n is the picture scanned out between retrace n and n + 1. newest is
  // true for the last frame that has ended by now; a host that only shows the
  // latest picture can skip the others.
  virtual bool WantsFrame(uint64_t n, bool newest) = 0;
  virtual void DeliverFrame(uint64_t n, const IndexedFrame& frame) = 0;
  // True while the host draws each frame as the display scans it out (a
  // window on show): a long sleep of the show's then wakes at every retrace,
  // so that no frame passes undrawn.
  virtual bool WantsEveryRetrace() { return false; }

  // Keys. With the filter on only Escape presses enter the queue.
  virtual void SetEscapeFilter(bool on) = 0;
  virtual bool KeyWaiting() = 0;
  // Blocks until a key is there. False at end of input (no key will ever come).
  virtual bool TakeKey(KeyEntry& key) = 0;

  // Console (code page 437 text). Write returns a DOS error code, 0 when done.
  virtual int ConsoleWrite(std::string_view cp437) = 0;
  virtual void ConsoleClear() = 0;

  // Music. MusicStart loads the whole file before it returns and starts it;
  // the result is 0 when playing, another code when the load failed.
  virtual int MusicStart(const std::string& path, unsigned rate) = 0;
  // Each channel's volume, of 256; a module starts at kFullMusicVolume.
  virtual void MusicVolume(const uint8_t volumes[4]) = 0;
  virtual void MusicStop() = 0;
  // The answer to the music question: a host that readied its sound output
  // while the question was up can let it go when the show plays without.
  virtual void MusicChosen(bool on) { (void)on; }

  // The show tells which of its parts begins; a recording host notes the time.
  virtual void Mark(const char* part) { (void)part; }
};

Host& TheHost();
void SetHost(Host* h);

// Makes h the host for as long as it lives, then puts back the one before:
// for tests, benchmarks and tools that run the show on a host of their own.
class ScopedHost {
 public:
  explicit ScopedHost(Host& h);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  Host* previous_;
};

}  // namespace host
