/*
 * Checks the program's clock in two ways: as plain arithmetic on times of day, driven by tables of
 * cases, and as a running clock on a virtual host. The host-backed tests share a fixture that
 * installs the host before it initialises the clock, so readings start from a fixed time of day.
 * From there they reset, restore or poll the clock and check its readings or the virtual time
 * spent.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/virtual/virtual_host.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace {

TimeOfDay T(int h, int m, int s, int c) {
  return TimeOfDay{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                   static_cast<uint8_t>(c)};
}

// A cue is reached only when minutes, seconds and hundredths are each at least the cue's own; they
// are not joined into one time. So 1:00.00 misses a cue of 0:37.00, because second 0 is below 37,
// and the cue holds again at 1:37.00.
TEST(ClockCue, FieldsAreComparedEachOnTheirOwn) {
  struct Case {
    TimeOfDay now;
    int m, s, c;
    bool reached;
  } cases[] = {
      {T(0, 0, 12, 10), 0, 11, 50, false},  // 10 is below 50
      {T(0, 0, 12, 50), 0, 11, 50, true},
      {T(0, 0, 37, 0), 0, 37, 0, true},
      {T(0, 0, 59, 99), 0, 37, 0, true},
      {T(0, 1, 0, 0), 0, 37, 0, false},  // seconds wrapped below 37
      {T(0, 1, 36, 99), 0, 37, 0, false},
      {T(0, 1, 37, 0), 0, 37, 0, true},
      {T(0, 1, 0, 0), 1, 0, 0, true},
      {T(0, 59, 59, 99), 1, 0, 0, true},
      {T(0, 1, 59, 99), 1, 12, 0, true},
      {T(0, 2, 0, 0), 1, 12, 0, false},
      {T(0, 2, 11, 99), 1, 12, 0, false},
      {T(0, 0, 9, 30), 0, 8, 60, false},  // why the second title word waits
      {T(0, 0, 9, 60), 0, 8, 60, true},
  };
  for (const Case& k : cases) {
    // The fields are printed as int because a uint8_t would stream as a character.
    EXPECT_EQ(clockmath::FieldsReachCue(k.now, static_cast<uint8_t>(k.m), static_cast<uint8_t>(k.s),
                                        static_cast<uint8_t>(k.c)),
              k.reached)
        << int(k.now.minutes) << ":" << int(k.now.seconds) << "." << int(k.now.hundredths);
  }
}

// In the first row 30 + 80 = 110 leaves 10 and carries 1, 0 + 59 + 1 = 60 leaves 0 and carries 1,
// and 1 + 59 + 1 = 61 leaves 1 and makes the hour 11. Hours wrap at 24 and the day is dropped.
TEST(ClockRestoreCarry, AddsFieldByField) {
  struct Case {
    TimeOfDay now, recorded, expected;
  } cases[] = {
      {T(0, 1, 0, 30), T(10, 59, 59, 80), T(11, 1, 0, 10)},
      {T(0, 0, 0, 1), T(23, 59, 59, 99), T(0, 0, 0, 0)},
      {T(0, 0, 0, 60), T(0, 0, 0, 70), T(0, 0, 1, 30)},
      {T(0, 0, 0, 0), T(7, 8, 9, 10), T(7, 8, 9, 10)},
      {T(1, 59, 59, 99), T(23, 59, 59, 99), T(1, 59, 59, 98)},  // the largest sums
  };
  for (const Case& k : cases) {
    const TimeOfDay r = AddClockTimes(k.now, k.recorded);
    EXPECT_EQ(r.hours, k.expected.hours);
    EXPECT_EQ(r.minutes, k.expected.minutes);
    EXPECT_EQ(r.seconds, k.expected.seconds);
    EXPECT_EQ(r.hundredths, k.expected.hundredths);
  }
}

TEST(ClockTicks, HundredthsStepByFiveOrSix) {
  for (uint32_t t = 0; t < 2000; ++t) {
    // The subtraction is unsigned, so a conversion that ever stepped back would give a huge step
    // and fail too.
    const uint32_t step = clockmath::TicksToHundredths(t + 1) - clockmath::TicksToHundredths(t);
    EXPECT_TRUE(step == 5 || step == 6) << t;
  }
  // A time that is set reads back as itself or a few hundredths later.
  for (uint32_t h : {0u, 1u, 99u, 4123456u, 8639999u}) {
    const uint32_t back = clockmath::TicksToHundredths(clockmath::HundredthsToTicks(h));
    EXPECT_GE(back, h);
    EXPECT_LT(back, h + 6);
  }
}

class ClockOnHost : public ::testing::Test {
 protected:
  ClockOnHost() : vhost_(Options()) {
    // The host has to be in place before the clock is initialised, since the starting time comes
    // from its options.
    hostScope_.emplace(vhost_);
    ResetVga();
    ClockInit();
  }
  static host::VirtualHostOptions Options() {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    o.timeOfDayHundredths = ((10 * 60 + 59) * 60 + 59) * 100 + 80;  // 10:59:59.80
    return o;
  }
  host::VirtualHost vhost_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
};

TEST_F(ClockOnHost, StartsFromTheHostTimeAndResetsToMidnight) {
  TimeOfDay t = ReadTimeOfDay();
  EXPECT_EQ(t.hours, 10);
  EXPECT_EQ(t.minutes, 59);
  ClockReset();
  EXPECT_EQ(ClockStart.hours, 10);
  t = ReadTimeOfDay();
  EXPECT_EQ(t.hours, 0);
  EXPECT_EQ(t.minutes, 0);
  EXPECT_EQ(t.seconds, 0);
  EXPECT_EQ(t.hundredths, 0);
  // A restore right after the reset puts the recorded time back.
  ClockRestore();
  t = ReadTimeOfDay();
  EXPECT_EQ(t.hours, 10);
  EXPECT_EQ(t.minutes, 59);
  EXPECT_EQ(t.seconds, 59);
  EXPECT_GE(t.hundredths, 80);
}

TEST_F(ClockOnHost, ABusyWaitForACueSleepsTickByTick) {
  ClockReset();
  int polls = 0;
  while (!ClockReached(0, 7, 0)) ++polls;
  // About 7 s of ticks, not millions of spins; the wait ends on the first
  // tick whose reading reaches 7 seconds.
  EXPECT_GE(polls, 127);
  // At about 18.2 ticks a second, 7 s is 127.4 ticks, and each failed poll costs one tick.
  EXPECT_LE(polls, 129);
  const TimeOfDay t = ReadTimeOfDay();
  EXPECT_EQ(t.seconds, 7);
  EXPECT_LT(t.hundredths, 6);
  // The virtual time is in nanoseconds; the tolerance of 0.06 s is just over one tick of about
  // 0.055 s.
  EXPECT_NEAR(static_cast<double>(vhost_.Now()) / 1e9, 7.0, 0.06);
}

TEST_F(ClockOnHost, APollPerFrameDoesNotSleep) {
  ClockReset();
  const uint64_t before = vhost_.Now();
  for (int i = 0; i < 5; ++i) {
    (void)KeyAbortPressed();
    (void)ClockReached(1, 0, 0);
  }
  // Only the five frames' charged work has passed, far less than a tick.
  EXPECT_LT(vhost_.Now() - before, host::SystemTickTime(1) / 10);
}

}  // namespace
