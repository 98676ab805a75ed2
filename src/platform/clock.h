// The demo clock: the PC's time-of-day clock, reset to midnight when a part
// of the show starts and put right again afterwards. The time of day is the
// program's own clock, started from the host's local time and advanced by
// the system tick; the host's clock is never set.
#pragma once

#include <cstdint>

#include "platform/clock_math.h"

using TimeOfDay = clockmath::TimeFields;

void ClockInit();  // program start: the host's time of day
TimeOfDay ReadTimeOfDay();
void SetTimeOfDay(const TimeOfDay& t);

void ClockReset();
bool ClockReached(uint8_t minutes, uint8_t seconds, uint8_t hundredths);
void ClockRestore();
// The time of day that ClockRestore sets: demo time plus the recorded start,
// carried field by field.
TimeOfDay AddClockTimes(const TimeOfDay& now, const TimeOfDay& recorded);

extern TimeOfDay ClockStart;
