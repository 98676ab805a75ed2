// The checks before the show: data files present and of the right size, no
// expanded-memory manager, a fast enough machine, and the music question.
#pragma once

#include <cstdint>

extern uint8_t SpeedDigits[4];
extern uint16_t SpeedScore;

void StartupChecks();
uint16_t MeasureSpeed();
// The score for a timer count difference: its hex digits weighted as decimal.
uint16_t SpeedScoreOf(uint16_t ticks);
