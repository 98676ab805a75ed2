// The state several parts of the show share, as the effects name it: fields
// of the run's record (runtime/run_state.h), so a new run starts them at zero.
#pragma once

#include <cstdint>

#include "runtime/run_state.h"

inline bool& MusicEnabled = ThisRun.MusicEnabled;  // the user answered Y at the music question
// The second speed score was below 300: pace unpaced effects by the retrace.
inline bool& FastMachine = ThisRun.FastMachine;
inline uint8_t& LastKey = ThisRun.LastKey;  // character (or scan code) of the last key taken
// The running effect's transition counter, named in each effect for what it
// counts there: the wave's wipe spread, the cloud's slide offset, the
// credits' ending pairs. One variable because each effect sets it up afresh.
inline int16_t& TransitionStep = ThisRun.TransitionStep;
