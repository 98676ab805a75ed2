/*
 * Keeps the time of day as a tick count plus the system tick at which it was set; a read adds the
 * ticks gone by since. ClockReset saves the current time in ClockStart and counts again from
 * midnight, and ClockReached tests cues against that demo time. ClockRestore, also registered as a
 * restore step, adds the saved start back.
 */
#include "platform/clock.h"

#include "host/host.h"
#include "platform/machine.h"
#include "runtime/errors.h"

TimeOfDay ClockStart;

namespace {

[[maybe_unused]] const bool kRestoreRegistered =
    RegisterRestoreStep(RestoreStep::Clock, [](ShowEnd) { ClockRestore(); });

uint32_t gTicksAtBase = 0;     // time-of-day tick count at the base tick
uint64_t gBaseSystemTick = 0;  // system tick index when the count was set

uint32_t CurrentTicks(uint64_t now) {
  const uint64_t elapsed = host::SystemTickIndex(now) - gBaseSystemTick;
  return static_cast<uint32_t>((gTicksAtBase + elapsed) % clockmath::kTicksPerDay);
}

}  // namespace

void ClockInit() {
  const uint64_t now = PlatformNow();
  gTicksAtBase = clockmath::HundredthsToTicks(host::TheHost().StartTimeOfDayHundredths() % 8640000u) %
                 clockmath::kTicksPerDay;
  gBaseSystemTick = host::SystemTickIndex(now);
  // With a zero start, a ClockRestore that no ClockReset came before leaves the time as it is.
  ClockStart = TimeOfDay{};
  PlatformForgetPolls();
}

TimeOfDay ReadTimeOfDay() {
  return clockmath::TicksToFields(CurrentTicks(PlatformNow()));
}

void SetTimeOfDay(const TimeOfDay& t) {
  // Setting the count does not move the tick phase: the next tick comes when
  // the interval timer says so.
  gBaseSystemTick = host::SystemTickIndex(PlatformNow());
  gTicksAtBase = clockmath::FieldsToTicks(t);
}

void ClockReset() {
  // Read before the count is zeroed: in the other order the saved start would be midnight.
  ClockStart = ReadTimeOfDay();
  SetTimeOfDay(TimeOfDay{});
}

bool ClockReached(uint8_t minutes, uint8_t seconds, uint8_t hundredths) {
  const TimeOfDay now = clockmath::TicksToFields(CurrentTicks(PlatformPollClock()));
  return clockmath::FieldsReachCue(now, minutes, seconds, hundredths);
}

// 23:59:59.99 plus 0:00:00.02 makes 101 hundredths; the carry runs through every field and the
// result is 0:00:00.01.
TimeOfDay AddClockTimes(const TimeOfDay& now, const TimeOfDay& recorded) {
  unsigned c = now.hundredths + recorded.hundredths, carry = 0;
  if (c > 99) {
    c -= 100;
    carry = 1;
  }
  unsigned s = now.seconds + carry + recorded.seconds;
  carry = 0;
  if (s > 59) {
    s -= 60;
    carry = 1;
  }
  unsigned m = now.minutes + carry + recorded.minutes;
  carry = 0;
  if (m > 59) {
    m -= 60;
    carry = 1;
  }
  unsigned h = now.hours + carry + recorded.hours;
  if (h > 23) h -= 24;  // the date is not changed
  return TimeOfDay{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                   static_cast<uint8_t>(c)};
}

void ClockRestore() {
  SetTimeOfDay(AddClockTimes(ReadTimeOfDay(), ClockStart));
}
