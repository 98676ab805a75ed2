// The PC's time-of-day arithmetic: a count of system ticks since midnight,
// converted to and from hours, minutes, seconds and hundredths. Header-only so
// the data set builder can place musical accents at the moments the demo clock
// will reach its cues.
#pragma once

#include <cstdint>

namespace clockmath {

// The interval timer runs at 1193182 Hz and divides by 65536: one system tick
// is 65536 / 1193182 s, about 54.9 ms (18.2 ticks per second).
inline constexpr uint64_t kPitHz = 1193182;
inline constexpr uint64_t kTickDivisor = 65536;
inline constexpr uint32_t kTicksPerDay = 0x1800B0;  // what the BIOS counts to at midnight

struct TimeFields {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t hundredths = 0;
};

// Hundredths since midnight for a tick count, rounded down: consecutive ticks
// step the hundredths by 5 or 6, as DOS shows them.
constexpr uint32_t TicksToHundredths(uint32_t ticks) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ticks) * kTickDivisor * 100 / kPitHz);
}

// The smallest tick count that reads back as at least the given hundredths, so
// a time that is set reads back as itself or a few hundredths later, never earlier.
constexpr uint32_t HundredthsToTicks(uint32_t hundredths) {
  const uint64_t scaled = static_cast<uint64_t>(hundredths) * kPitHz;
  const uint64_t per = kTickDivisor * 100;
  return static_cast<uint32_t>((scaled + per - 1) / per);
}

constexpr TimeFields TicksToFields(uint32_t ticks) {
  uint32_t h = TicksToHundredths(ticks % kTicksPerDay);
  TimeFields f;
  f.hundredths = static_cast<uint8_t>(h % 100);
  h /= 100;
  f.seconds = static_cast<uint8_t>(h % 60);
  h /= 60;
  f.minutes = static_cast<uint8_t>(h % 60);
  h /= 60;
  f.hours = static_cast<uint8_t>(h % 24);
  return f;
}

constexpr uint32_t FieldsToTicks(const TimeFields& f) {
  const uint32_t h =
      ((static_cast<uint32_t>(f.hours) * 60 + f.minutes) * 60 + f.seconds) * 100 + f.hundredths;
  return HundredthsToTicks(h) % kTicksPerDay;
}

// The demo's cue test: minutes, seconds and hundredths compared each on its
// own, not as one elapsed time (a cue 0:08.60 is not reached at 0:09.30).
constexpr bool FieldsReachCue(const TimeFields& now, uint8_t minutes, uint8_t seconds, uint8_t hundredths) {
  return now.minutes >= minutes && now.seconds >= seconds && now.hundredths >= hundredths;
}

// Seconds of the system tick k after a reset to midnight (for planning).
constexpr double TickSeconds(uint32_t k) {
  return static_cast<double>(k) * kTickDivisor / kPitHz;
}

}  // namespace clockmath
