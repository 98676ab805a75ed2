// The state several parts of the show share. All start at zero.
#pragma once

#include <cstdint>

extern bool MusicEnabled;  // the user answered Y at the music question
extern bool FastMachine;   // the second speed score was below 300: pace unpaced effects by the retrace
extern uint8_t LastKey;    // character (or scan code) of the last key taken
// The running effect's transition counter, named in each effect for what it
// counts there: the wave's wipe spread, the cloud's slide offset, the
// credits' ending pairs. One variable because each effect sets it up afresh.
extern int16_t TransitionStep;
