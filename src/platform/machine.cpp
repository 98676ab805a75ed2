/*
 * Passes the show's clock looks, sleeps, key reads and music calls to the host. Clock looks go
 * through PlatformNow, which brings the display up to date before it returns; the other calls are
 * counted by Observed in ThisRun, where PlatformPollClock compares the count with that of the poll
 * before.
 */
#include "platform/machine.h"

#include "platform/vga.h"
#include "runtime/run_state.h"

namespace {

void Observed() {
  ++ThisRun.PlatformCalls;
}

}  // namespace

uint64_t PlatformNow() {
  const uint64_t t = host::TheHost().Now();
  SyncDisplay(t);
  return t;
}

uint64_t PlatformPollClock() {
  if (ThisRun.PolledBefore && ThisRun.PlatformCalls == ThisRun.CallsAtLastPoll) {
    PlatformSleepUntil(host::SystemTickTime(host::SystemTickIndex(PlatformNow()) + 1));
  }
  ThisRun.PolledBefore = true;
  // Saved after the sleep above, because that sleep counts itself: saved before it, the next poll
  // would take the wait for work and not yield.
  ThisRun.CallsAtLastPoll = ThisRun.PlatformCalls;
  return PlatformNow();
}

void PlatformForgetPolls() {
  // The saved count may stay stale, since the flag is tested first.
  ThisRun.PolledBefore = false;
}

void PlatformSleepUntil(uint64_t t) {
  Observed();
  host::Host& h = host::TheHost();
  // A host that draws each frame as it is scanned out gets every one, also
  // those that end while the show sleeps to a later moment.
  for (uint64_t next = host::RetraceTime(host::FrameAt(h.Now()) + 1); next < t && h.WantsEveryRetrace();
       next = host::RetraceTime(host::FrameAt(next) + 1)) {
    h.SleepUntil(next);
    SyncDisplay(h.Now());
  }
  h.SleepUntil(t);
  SyncDisplay(h.Now());
}

bool PlatformKeyWaiting() {
  Observed();
  return host::TheHost().KeyWaiting();
}

bool PlatformTakeKey(host::KeyEntry& key) {
  Observed();
  return host::TheHost().TakeKey(key);
}

int PlatformMusicStart(const std::string& path, unsigned rate) {
  Observed();
  return host::TheHost().MusicStart(path, rate);
}

void PlatformMusicVolume(const uint8_t volumes[4]) {
  Observed();
  host::TheHost().MusicVolume(volumes);
}

void PlatformMusicStop() {
  Observed();
  host::TheHost().MusicStop();
}
