// The platform's way to the host: the clock, and every call the show can
// observe (a wait, a key, the music). Each look at the clock first hands the
// display every retrace that has passed (frame handed over, start address
// latched), in order. The observable calls are counted, so a cue poll can
// tell a busy wait (nothing but clock looks since the last poll) from a look
// after work.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

// Looks at the clock: not an observable call.
uint64_t PlatformNow();
// A cue poll's look at the clock. After nothing but clock looks since the
// previous poll it first waits for the next system tick, the earliest moment
// a cue's answer can change, so a loop of polls yields instead of spinning.
uint64_t PlatformPollClock();
// The next poll is a first one (the clock was set up afresh).
void PlatformForgetPolls();

// The observable calls.
void PlatformSleepUntil(uint64_t t);
bool PlatformKeyWaiting();
bool PlatformTakeKey(host::KeyEntry& key);
int PlatformMusicStart(const std::string& path, unsigned rate);
void PlatformMusicVolume(const uint8_t volumes[4]);
void PlatformMusicStop();
