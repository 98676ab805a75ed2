/*
 * Simulates the title sequence on the demo clock to find when each word starts and when the last
 * one ends. Plan walks the cues in order, carrying the moment the previous word finished, and both
 * public functions run it afresh.
 */
#include "music/title_timing.h"

#include "platform/clock_math.h"

namespace music {
namespace {

struct Cue {
  uint8_t seconds;
  uint8_t hundredths;
  int letters;
};

// The words' cues (all in minute 0) and their lengths in characters.
constexpr Cue kCues[kTitleWordCount] = {
    {7, 70, 10}, {8, 60, 8},  {11, 50, 1}, {13, 50, 7}, {15, 50, 2}, {17, 50, 3}, {19, 30, 5}, {21, 30, 4},
    {23, 0, 6},  {24, 80, 7}, {26, 70, 6}, {28, 60, 2}, {30, 40, 2}, {32, 30, 3}, {34, 0, 10}, {35, 90, 7}};

int64_t TickMicros(uint32_t tick) {
  return static_cast<int64_t>(static_cast<uint64_t>(tick) * clockmath::kTickDivisor * 1000000 /
                              clockmath::kPitHz);
}

// The tick whose reading is showing at a moment.
uint32_t TickAt(int64_t micros) {
  return static_cast<uint32_t>(static_cast<uint64_t>(micros) * clockmath::kPitHz /
                               (clockmath::kTickDivisor * 1000000));
}

int64_t RetraceMicros(int count) {
  // The rate is in millihertz, hence 10^9: 112 retraces last 1598036 microseconds.
  return static_cast<int64_t>(count) * 1000000000 / 70086;
}

struct Schedule {
  std::array<int64_t, kTitleWordCount> start;
  int64_t end;
};

Schedule Plan() {
  Schedule s{};
  // The intro hands over when the clock first reads 0:07.00.
  int64_t free = TickMicros(clockmath::HundredthsToTicks(700));
  for (int i = 0; i < kTitleWordCount; ++i) {
    const Cue& cue = kCues[i];
    uint32_t tick = TickAt(free);
    int64_t start = free;
    // A cue already met starts the word at once, even within a tick; otherwise it starts on the
    // first tick that meets it. The first word ends near 9.30, where 30 hundredths miss the 8.60
    // cue, so the second waits until about 9.60.
    while (!clockmath::FieldsReachCue(clockmath::TicksToFields(tick), 0, cue.seconds, cue.hundredths)) {
      ++tick;
      start = TickMicros(tick);
    }
    s.start[i] = start;
    free = start + RetraceMicros(102 + cue.letters);
  }
  s.end = free;
  return s;
}

}  // namespace

std::array<int64_t, kTitleWordCount> TitleWordStartMicros() {
  return Plan().start;
}

int64_t TitleWordsEndMicros() {
  return Plan().end;
}

}  // namespace music
