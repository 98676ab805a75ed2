// The checks before the show: data files present and of the right size, no
// expanded-memory manager, a fast enough machine, and the music question.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/run_state.h"

// Texts indexed by error code 0..18 (the DOS numbering from 2 on).
extern const char* const ErrorTable[19];

// A start-up failure: the name followed by the code's text on a cleared text
// screen. Ends with the code as exit status.
[[noreturn]] void FatalError(uint8_t code, std::string_view name);

// The last speed measurement: its hex digits and its score (fields of the run).
inline uint8_t (&SpeedDigits)[4] = ThisRun.SpeedDigits;
inline uint16_t& SpeedScore = ThisRun.SpeedScore;

void StartupChecks();
uint16_t MeasureSpeed();
// The score for a timer count difference: its hex digits weighted as decimal.
uint16_t SpeedScoreOf(uint16_t ticks);
