// When the sixteen title words start, worked out the way the show will see
// them: the demo clock is the PC's time of day (a system tick every
// 65536/1193182 s), a word waits until the clock's minutes, seconds and
// hundredths each reach its cue, and it waits for the word before it to end
// (102 + letters retraces at 70.086 Hz). Module 1 puts its accents there.
#pragma once

#include <array>
#include <cstdint>

namespace music {

inline constexpr int kTitleWordCount = 16;

// The rate the show mixes module 1 at. Its title-word rows are laid for
// libxmp's ticks at this rate, each a whole number of samples (2.5 / bpm
// seconds rounded down: 20000 / bpm at 8000 Hz). A player at ProTracker's
// nominal timing plays the same rows late: 18 ms at 7.7 s, 77 ms at the
// last title word, 232 ms at 60 s. music_modules_test fails when the show's
// rate moves.
inline constexpr unsigned kOpeningMixRate = 8000;

// Start of each word in microseconds after the clock's reset (the module's start).
std::array<int64_t, kTitleWordCount> TitleWordStartMicros();

// The moment the last word has finished, in microseconds.
int64_t TitleWordsEndMicros();

}  // namespace music
