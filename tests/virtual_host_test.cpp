#include "host/virtual/virtual_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "driver/demo.h"
#include "host/fnv.h"
#include "mod_fixture.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "test_support.h"

namespace {

using host::RetraceTime;
using host::TimedKey;
using testing_support::TempDir;
using testing_support::WindowKey;

class VirtualHostTest : public ::testing::Test {
 protected:
  host::VirtualHost& Start(host::VirtualHostOptions o = {}) {
    o.consoleToStdout = false;
    vhost_ = std::make_unique<host::VirtualHost>(std::move(o));
    hostScope_.emplace(*vhost_);
    ResetVga();
    ClockInit();
    return *vhost_;
  }
  std::unique_ptr<host::VirtualHost> vhost_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
};

// ---- Time ------------------------------------------------------------------------

TEST(VirtualHostTime, RetracesFallAtTheDisplayRate) {
  EXPECT_EQ(RetraceTime(0), 0u);
  EXPECT_EQ(RetraceTime(70086), 1000u * host::kNsPerSecond);  // 70.086 per second, exactly
  EXPECT_EQ(RetraceTime(1), 14268184u);                       // 1e12 / 70086, rounded down
  for (uint64_t n : {1ull, 2ull, 70085ull, 70086ull, 12345678ull}) {
    EXPECT_EQ(host::FrameAt(RetraceTime(n)), n);
    EXPECT_EQ(host::FrameAt(RetraceTime(n) - 1), n - 1);
    EXPECT_TRUE(host::InRetrace(RetraceTime(n) + host::kRetraceNs - 1));
    EXPECT_FALSE(host::InRetrace(RetraceTime(n) + host::kRetraceNs));
  }
}

TEST_F(VirtualHostTest, RetraceWaitsInsideAndOutsideARetrace) {
  struct Case {
    uint64_t at;
    bool toEnd;  // WaitRetraceEnd, else WaitRetrace
    uint64_t expect;
  };
  const uint64_t r5 = RetraceTime(5), r6 = RetraceTime(6), len = host::kRetraceNs;
  const Case cases[] = {
      {r5, false, r6},                 // at a retrace's start: the next one
      {r5 + len / 2, false, r6},       // inside: the next one's start
      {r5 + len + 1, false, r6},       // between: the next start
      {r5, true, r5 + len},            // at a start: this retrace's end
      {r5 + len / 2, true, r5 + len},  // inside: this one's end
      {r5 + len, true, r6 + len},      // just after the end: the next one's end
      {r6 - 1, true, r6 + len},        // just before a start
  };
  for (const Case& c : cases) {
    host::VirtualHost& vh = Start();
    vh.SleepUntil(c.at);
    c.toEnd ? WaitRetraceEnd() : WaitRetrace();
    EXPECT_EQ(vh.Now(), c.expect) << c.at << (c.toEnd ? " end" : " start");
    EXPECT_EQ(RetraceActive(), c.toEnd ? false : true);
  }
}

TEST_F(VirtualHostTest, TightClockPollSleepsToTheNextSystemTick) {
  host::VirtualHost& vh = Start();
  vh.SleepUntil(1'000'000);
  ClockReset();
  EXPECT_FALSE(ClockReached(0, 1, 0));
  EXPECT_EQ(vh.Now(), 1'000'000u);  // the first poll does not wait
  EXPECT_FALSE(ClockReached(0, 1, 0));
  EXPECT_EQ(vh.Now(), host::SystemTickTime(1));
  EXPECT_FALSE(ClockReached(0, 1, 0));
  EXPECT_EQ(vh.Now(), host::SystemTickTime(2));
  // Any other platform call in between: the poll is part of a frame loop.
  KeyAbortPressed();
  const uint64_t before = vh.Now();
  EXPECT_FALSE(ClockReached(0, 1, 0));
  EXPECT_EQ(vh.Now(), before);
  // A busy wait for a cue ends on the tick that reaches it, not later.
  while (!ClockReached(0, 1, 0)) {
  }
  EXPECT_EQ(vh.Now(), host::SystemTickTime(19));  // 18.2 ticks per second: tick 19 shows 1.04 s
}

TEST_F(VirtualHostTest, EachKeyboardPollChargesOneUnpacedFrame) {
  for (uint16_t e : {uint16_t{2}, uint16_t{0x300}, uint16_t{0x650}}) {
    host::VirtualHostOptions o;
    o.speedTicks = e;
    host::VirtualHost& vh = Start(o);
    const uint64_t t0 = vh.Now();
    for (int i = 0; i < 10; ++i) KeyAbortPressed();
    EXPECT_EQ(vh.Now() - t0, 10 * host::FrameWorkNs(e)) << e;
  }
  EXPECT_EQ(host::FrameWorkNs(0x300), 16ull * 0x300 * 1'000'000'000ull / 1193182ull);  // ~10.3 ms
}

TEST_F(VirtualHostTest, AFrameThatWaitedIsNotChargedAgain) {
  host::VirtualHostOptions o;
  o.speedTicks = 0x300;
  host::VirtualHost& vh = Start(o);
  KeyAbortPressed();  // a flat-out frame: charged
  const uint64_t t1 = vh.Now();
  WaitRetrace();  // a paced frame (title words, burning credits, FastMachine)
  const uint64_t t2 = vh.Now();
  KeyAbortPressed();
  EXPECT_EQ(vh.Now(), t2);
  KeyAbortPressed();  // nothing waited since: charged again
  EXPECT_EQ(vh.Now(), t2 + host::FrameWorkNs(0x300));
  EXPECT_GT(t2, t1);
}

// ---- Keys ------------------------------------------------------------------------

TEST_F(VirtualHostTest, WindowKeysArriveAtTheirTimesInOrder) {
  host::VirtualHostOptions o;
  o.answer = "";
  o.windowKeys = {WindowKey(0.30, 'b', 48), WindowKey(0.10, 'a', 30), WindowKey(0.30, 'c', 46)};
  host::VirtualHost& vh = Start(o);
  EXPECT_FALSE(vh.KeyWaiting());
  vh.SleepUntil(100'000'000 - 1);
  EXPECT_FALSE(vh.KeyWaiting());
  vh.SleepUntil(100'000'000);
  EXPECT_TRUE(vh.KeyWaiting());
  host::KeyEntry k;
  ASSERT_TRUE(vh.TakeKey(k));
  EXPECT_EQ(k.character, 'a');
  ASSERT_TRUE(vh.TakeKey(k));  // waits for the next press
  EXPECT_EQ(vh.Now(), 300'000'000u);
  EXPECT_EQ(k.character, 'b');  // same time: the order they were given in
  ASSERT_TRUE(vh.TakeKey(k));
  EXPECT_EQ(k.character, 'c');
  EXPECT_FALSE(vh.TakeKey(k));  // no script has another key: end of input
}

TEST_F(VirtualHostTest, AnswerKeysAndTheirScanCodes) {
  host::VirtualHostOptions o;
  o.answer = "yN\x1b\n 7";
  host::VirtualHost& vh = Start(o);
  const host::KeyEntry want[] = {{'y', 21}, {'N', 49}, {27, 1}, {13, 28}, {' ', 57}, {'7', 8}};
  for (const host::KeyEntry& w : want) {
    host::KeyEntry k;
    ASSERT_TRUE(vh.TakeKey(k));
    EXPECT_EQ(k.character, w.character);
    EXPECT_EQ(k.scan, w.scan) << char(w.character);
  }
  EXPECT_EQ(vh.Now(), 0u);  // typed ahead: nothing waits
}

TEST_F(VirtualHostTest, FilterLetsOnlyEscapeInAndTheBufferHoldsFifteen) {
  host::VirtualHostOptions o;
  for (int i = 0; i < 20; ++i) o.windowKeys.push_back(WindowKey(0.01 * (i + 1), 'q', 16));
  o.windowKeys.push_back(WindowKey(0.5, 27, 1));
  host::VirtualHost& vh = Start(o);
  vh.SetEscapeFilter(true);
  vh.SleepUntil(400'000'000);
  EXPECT_FALSE(vh.KeyWaiting());
  vh.SleepUntil(500'000'000);
  EXPECT_TRUE(vh.KeyWaiting());

  host::VirtualHostOptions full;
  for (int i = 0; i < 20; ++i)
    full.windowKeys.push_back(WindowKey(0.01 * (i + 1), static_cast<uint8_t>('a' + i), 0));
  host::VirtualHost& vh2 = Start(full);
  vh2.SleepUntil(1'000'000'000);
  host::KeyEntry k;
  int taken = 0;
  while (vh2.KeyWaiting() && vh2.TakeKey(k)) ++taken;
  EXPECT_EQ(taken, 15);
  EXPECT_EQ(k.character, 'a' + 14);  // the later presses were lost, as in a full BIOS buffer
}

TEST_F(VirtualHostTest, UntilEndsTheRunLikeAClosedWindow) {
  host::VirtualHostOptions o;
  o.until = 2'000'000'000;
  o.answer = "";
  o.windowKeys = {WindowKey(5.0, 27, 1)};
  host::VirtualHost& vh = Start(o);
  vh.SleepUntil(1'999'999'999);
  EXPECT_THROW(vh.SleepUntil(2'000'000'000), host::QuitRequest);
  EXPECT_EQ(vh.Now(), 2'000'000'000u);
  host::VirtualHost& vh2 = Start(o);
  host::KeyEntry k;
  EXPECT_THROW(vh2.TakeKey(k), host::QuitRequest);  // waiting for the key past the end
}

TEST_F(VirtualHostTest, MusicChangesTakeEffectAtTheCurrentEmulatedTime) {
  TempDir dir;
  testing_support::WriteFile("song.mod", mod_fixture::MakeModule());
  host::VirtualHostOptions o;
  o.recordAudio = true;
  host::VirtualHost& vh = Start(o);
  vh.SleepUntil(500'000'000);
  ASSERT_EQ(vh.MusicStart("song.mod", 8000), 0);
  vh.SleepUntil(1'500'000'000);
  const uint8_t quiet[4] = {0, 0, 0, 0}, full[4] = {155, 155, 155, 155};
  vh.MusicVolume(quiet);
  vh.SleepUntil(2'500'000'000);
  vh.MusicVolume(full);
  vh.SleepUntil(3'500'000'000);
  vh.MusicStop();
  vh.SleepUntil(4'000'000'000);
  const std::vector<int16_t>& a = vh.Soundtrack();
  ASSERT_EQ(a.size(), 32000u);
  using mod_fixture::Rms;
  EXPECT_EQ(Rms(a, 0, 4000), 0.0);  // before the start
  EXPECT_GT(Rms(a, 4000, 12000), 3000.0);
  EXPECT_LT(Rms(a, 12000 + 80, 20000), 1.0);  // libxmp ramps a volume change over a few samples
  EXPECT_GT(Rms(a, 20000 + 80, 28000), 3000.0);
  EXPECT_EQ(Rms(a, 28000 + 80, 32000), 0.0);
}

// ---- Whole runs ------------------------------------------------------------------

struct WholeRun {
  int exitCode = -1;
  std::string console;
  std::map<uint64_t, uint64_t> frameHashes;
  std::vector<int16_t> audio;
  uint64_t end = 0;
  std::vector<std::pair<std::string, uint64_t>> marks;
};

using host::Fnv;

WholeRun RunWhole(host::VirtualHostOptions o, const std::function<bool(uint64_t)>& want = {}) {
  WholeRun r;
  o.consoleToStdout = false;
  o.wantFrame = want ? want : [](uint64_t n) { return n % 50 == 0; };
  o.onFrame = [&r](uint64_t n, const host::IndexedFrame& f) {
    static uint8_t rgb[320 * 200 * 3];
    host::FrameToRgb(f, rgb);
    r.frameHashes[n] = Fnv(rgb, sizeof rgb);
  };
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  r.exitCode = RunProgram();
  r.console = vh.Console();
  r.audio = vh.Soundtrack();
  r.end = vh.Now();
  r.marks = vh.PartMarks();
  return r;
}

TEST(VirtualHostRun, EndOfInputAtTheQuestionIsAFailedConsoleRead) {
  TempDir dir;
  testing_support::WriteBlankDataSet();
  host::VirtualHostOptions o;
  o.answer = "x";  // not an answer, and then nothing more
  const WholeRun r = RunWhole(o);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.console.find("Runtime error 100 at "), std::string::npos);
}

TEST(VirtualHostRun, SameOptionsGiveTheSameFramesAndSoundtrack) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  host::VirtualHostOptions o;
  o.answer = "y";
  o.recordAudio = true;
  o.windowKeys = {WindowKey(150.0, 27, 1)};
  o.timeOfDayHundredths = 23u * 360000u + 59u * 6000u + 50u * 100u;  // the clock passes midnight
  const WholeRun a = RunWhole(o);
  const WholeRun b = RunWhole(o);
  EXPECT_EQ(a.exitCode, 0);
  ASSERT_GT(a.frameHashes.size(), 100u);
  EXPECT_EQ(a.frameHashes, b.frameHashes);
  EXPECT_EQ(a.audio, b.audio);
  EXPECT_EQ(a.marks, b.marks);
  EXPECT_EQ(a.end, b.end);
  // The soundtrack covers the whole run, sample for sample.
  EXPECT_EQ(a.audio.size(), static_cast<size_t>(static_cast<host::Wide>(a.end) * 8000 / host::kNsPerSecond));
  // Another speed changes the unpaced parts.
  host::VirtualHostOptions slow = o;
  slow.speedTicks = 0x400;
  EXPECT_NE(RunWhole(slow).frameHashes, a.frameHashes);
}

TEST(VirtualHostRun, SoundtrackFollowsTheShowsMusicCalls) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet();
  host::VirtualHostOptions o;
  o.answer = "y";
  o.recordAudio = true;
  o.until = 8'000'000'000;
  const WholeRun r = RunWhole(o, [](uint64_t) { return false; });
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.audio.size(), 64000u);
  // Module 1 starts with the intro, right after the question: the fixture's
  // one pattern lasts 7.68 s from there, then silence.
  ASSERT_FALSE(r.marks.empty());
  const auto start = static_cast<size_t>(r.marks[0].second * 8000 / host::kNsPerSecond);
  EXPECT_LT(start, 800u);
  EXPECT_GT(mod_fixture::Rms(r.audio, start + 100, start + 8000), 3000.0);
  EXPECT_EQ(mod_fixture::Rms(r.audio, start + 61500, 64000), 0.0);

  host::VirtualHostOptions off = o;
  off.answer = "n";
  const WholeRun quiet = RunWhole(off, [](uint64_t) { return false; });
  EXPECT_EQ(quiet.audio, std::vector<int16_t>(64000, 0));
}

TEST(VirtualHostFrames, RgbComponentsAreScaledAndRounded) {
  host::IndexedFrame f;
  f.text = false;
  const uint8_t levels[][2] = {{0, 0}, {1, 4}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
  for (int i = 0; i < 6; ++i) {
    f.dac[3 * i] = levels[i][0];
    f.dac[3 * i + 1] = 0;
    f.dac[3 * i + 2] = levels[i][0];
    f.pixels[i] = static_cast<uint8_t>(i);
  }
  static uint8_t rgb[320 * 200 * 3];
  host::FrameToRgb(f, rgb);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rgb[3 * i], levels[i][1]) << int{levels[i][0]};
    EXPECT_EQ(rgb[3 * i + 1], 0);
    EXPECT_EQ(rgb[3 * i + 2], levels[i][1]);
  }
  f.text = true;  // the text screen is not drawn: black
  host::FrameToRgb(f, rgb);
  EXPECT_EQ(*std::max_element(rgb, rgb + sizeof rgb), 0);
}

}  // namespace
