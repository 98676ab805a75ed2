// The viewer's controls (pause, a jump to a part or a time, mute and volume):
// what each does to what is shown and heard, and that the show itself (its
// frames, samples and parts) stays as a run without them has it.
#include "host/viewer_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "host/fnv.h"
#include "host/virtual/virtual_host.h"
#include "test_support.h"

namespace {

using host::kNsPerSecond;
using host::StartPoint;
using host::ViewerAction;

TEST(StartPoint, PartsByTheirNamesOrSecondsAfterTheIntro) {
  struct Case {
    const char* text;
    const char* part;
    uint64_t ns;
  };
  const Case good[] = {
      {"intro", "intro", 0},
      {"dot-field", "dot field", 0},
      {"Dot_Field", "dot field", 0},
      {"dot field", "dot field", 0},
      {"title", "title words", 0},
      {"wave", "dot-picture wave", 0},
      {"dot-picture-wave", "dot-picture wave", 0},
      {"morph", "morph cloud", 0},
      {"credits", "burning credits", 0},
      {"75", "", 75 * kNsPerSecond},
      {"0", "", 0},
      {"7.5", "", 7'500'000'000},
      {"1:15", "", 75 * kNsPerSecond},
      {"2:03.25", "", 123'250'000'000},
  };
  for (const Case& c : good) {
    StartPoint p;
    std::string error;
    ASSERT_TRUE(host::ParseStartPoint(c.text, p, error)) << c.text << ": " << error;
    EXPECT_EQ(p.part, c.part) << c.text;
    EXPECT_EQ(p.afterIntroNs, c.ns) << c.text;
  }
  for (const char* bad : {"", "fire2", "-3", "1:60", "1:2:3", ".5", "1e3", "99999999", "x:10", "1.5:10"}) {
    StartPoint p;
    std::string error;
    EXPECT_FALSE(host::ParseStartPoint(bad, p, error)) << bad;
    EXPECT_NE(error.find("intro, title, dot-field, wave, morph, credits"), std::string::npos) << bad;
  }
}

TEST(RunAhead, EndsAtItsPartItsTimeOrTheNextPart) {
  host::RunAhead a;
  EXPECT_FALSE(a.Active());
  a.Aim({"dot field", 0});
  EXPECT_FALSE(a.OnMark("intro", 1));
  EXPECT_FALSE(a.OnTime(1'000'000'000'000));  // no time aimed at
  EXPECT_FALSE(a.OnMark("title words", 2));
  EXPECT_TRUE(a.OnMark("dot field", 3));
  EXPECT_FALSE(a.Active());
  EXPECT_FALSE(a.OnMark("dot-picture wave", 4));  // landed: the marks are only noted
  EXPECT_EQ(a.CurrentPart(), "dot-picture wave");

  // Seconds count from the intro's mark, whenever the question was answered.
  host::RunAhead t;
  t.Aim({"", 10});
  EXPECT_FALSE(t.OnTime(500));
  EXPECT_FALSE(t.OnMark("intro", 1000));
  EXPECT_FALSE(t.OnTime(1009));
  EXPECT_TRUE(t.OnTime(1010));
  host::RunAhead zero;
  zero.Aim({"", 0});
  EXPECT_TRUE(zero.OnMark("intro", 1000));

  // The next part, from wherever the show is; none after the last.
  host::RunAhead n;
  n.OnMark("intro", 1);
  n.AimAtNextPart();
  EXPECT_TRUE(n.Active());
  EXPECT_TRUE(n.OnMark("title words", 2));
  n.OnMark("burning credits", 3);
  n.AimAtNextPart();
  EXPECT_FALSE(n.Active());
  // A part aimed at that never comes ends the jump at the show's end.
  host::RunAhead late;
  late.OnMark("morph cloud", 1);
  late.Aim({"dot field", 0});
  EXPECT_FALSE(late.OnMark("burning credits", 2));
  EXPECT_TRUE(late.OnMark("end", 3));
}

TEST(PauseAndGain, HoldTheTimeAndScaleOnlyTheSpeakers) {
  host::PauseClock p;
  EXPECT_EQ(p.HeldNs(100), 0u);
  p.Pause(100);
  p.Pause(150);  // again: the first pause goes on
  EXPECT_TRUE(p.Paused());
  EXPECT_EQ(p.HeldNs(160), 60u);
  p.Resume(200);
  p.Resume(300);
  EXPECT_EQ(p.HeldNs(1000), 100u);
  p.Pause(1000);
  p.Resume(1050);
  EXPECT_EQ(p.HeldNs(2000), 150u);

  host::SoundGain g;
  int16_t s[3] = {1000, -32768, 32767};
  g.Apply(s, 3);
  EXPECT_EQ(s[1], -32768);  // full volume leaves the samples alone
  EXPECT_EQ(g.Describe(), "volume 100 %");
  g.Louder();
  EXPECT_EQ(g.Percent(), 100);
  for (int i = 0; i < 3; ++i) g.Softer();
  EXPECT_EQ(g.Describe(), "volume 70 %");
  g.Apply(s, 3);
  EXPECT_EQ(s[0], 700);
  EXPECT_EQ(s[1], -22937);
  g.ToggleMute();
  EXPECT_EQ(g.Describe(), "muted");
  g.Apply(s, 3);
  EXPECT_EQ(s[2], 0);
  g.ToggleMute();
  EXPECT_EQ(g.Percent(), 70);  // unmuted, the volume as it was
  for (int i = 0; i < 12; ++i) g.Softer();
  EXPECT_EQ(g.Percent(), 0);
}

// ---- On the virtual host, the whole program ---------------------------------

struct ViewedRun {
  std::map<uint64_t, uint64_t> frames;               // every 10th frame of the show: its hash
  std::vector<std::pair<uint64_t, uint64_t>> shown;  // what the viewer saw
  std::vector<std::pair<std::string, uint64_t>> marks;
  std::vector<int16_t> soundtrack;
  std::vector<int16_t> heard;
  int exitCode = -1;
};

// Text-mode frames are shown as black, whatever their pixels hold.
uint64_t Hash(const host::IndexedFrame& f) {
  if (f.text) return 0;
  return host::Fnv(f.dac, sizeof f.dac, host::Fnv(f.pixels, sizeof f.pixels));
}

// The show with music, until 110 s (the morph cloud has begun), with these
// controls.
ViewedRun RunWith(const std::optional<StartPoint>& start, std::vector<ViewerAction> viewer) {
  testing_support::TempDir dir;
  for (const auto& e : std::filesystem::directory_iterator(PREVIEW_DATA_DIR)) {
    std::filesystem::copy_file(e.path(), e.path().filename());
  }
  ViewedRun r;
  host::VirtualHostOptions o;
  o.answer = "y";
  o.consoleToStdout = false;
  o.recordAudio = true;
  o.until = 110 * kNsPerSecond;
  o.wantFrame = [](uint64_t n) { return n % 10 == 0; };
  o.onFrame = [&r](uint64_t n, const host::IndexedFrame& f) { r.frames[n] = Hash(f); };
  o.onShownFrame = [&r](uint64_t n, const host::IndexedFrame& f) { r.shown.emplace_back(n, Hash(f)); };
  o.start = start;
  o.viewer = std::move(viewer);
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  r.exitCode = RunProgram();
  r.marks = vh.PartMarks();
  r.soundtrack = vh.Soundtrack();
  r.heard = vh.ViewerSound();
  return r;
}

uint64_t SampleAt(uint64_t t) {
  return t * 8000 / kNsPerSecond;
}

uint64_t MarkOf(const ViewedRun& r, const std::string& part) {
  for (const auto& [name, at] : r.marks) {
    if (name == part) return at;
  }
  ADD_FAILURE() << "no mark " << part;
  return 0;
}

TEST(ViewerControls, LeaveTheShowAsItIsAndChangeOnlyWhatIsShownAndHeard) {
  const ViewedRun plain = RunWith(std::nullopt, {});
  ASSERT_EQ(plain.exitCode, 0);
  ASSERT_EQ(plain.heard, plain.soundtrack);
  for (size_t i = 0; i < plain.shown.size(); ++i) ASSERT_EQ(plain.shown[i].first, i);
  const uint64_t dotField = MarkOf(plain, "dot field");

  // A pause in the intro, a jump from the title words to the next part, the
  // volume down and the sound muted in the dot field.
  const ViewedRun controlled =
      RunWith(std::nullopt, {{5 * kNsPerSecond, ViewerAction::kPause, 3 * kNsPerSecond},
                             {12 * kNsPerSecond, ViewerAction::kNextPart, 0},
                             {45 * kNsPerSecond, ViewerAction::kSofter, 0},
                             {50 * kNsPerSecond, ViewerAction::kMute, 0}});
  EXPECT_EQ(controlled.frames, plain.frames);
  EXPECT_EQ(controlled.soundtrack, plain.soundtrack);
  EXPECT_EQ(controlled.marks, plain.marks);
  EXPECT_EQ(controlled.exitCode, 0);

  // Heard: the intro to the pause, three seconds of silence, on from the
  // same sample to the jump, nothing of the jump, then from the dot field's
  // first sample on: at 90 % after the softer key, silence after the mute.
  const std::vector<int16_t>& show = plain.soundtrack;
  std::vector<int16_t> want(show.begin(), show.begin() + 40000);
  want.insert(want.end(), 3 * 8000, 0);
  want.insert(want.end(), show.begin() + 40000, show.begin() + 96000);
  const auto dotSample = static_cast<std::ptrdiff_t>(SampleAt(dotField));
  want.insert(want.end(), show.begin() + dotSample, show.begin() + 45 * 8000);
  for (size_t i = 45 * 8000; i < 50 * 8000; ++i) want.push_back(static_cast<int16_t>(show[i] * 90 / 100));
  want.insert(want.end(), show.size() - 50 * 8000, 0);
  ASSERT_EQ(controlled.heard.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(controlled.heard[i], want[i]) << "heard sample " << i;

  // Shown: nothing of the jump; the first frame after it is the plain run's
  // frame of the same number, in the dot field.
  uint64_t last = 0;
  bool gap = false;
  for (const auto& [n, h] : controlled.shown) {
    if (last != 0 && n != last + 1) {
      EXPECT_FALSE(gap) << "a second gap at frame " << n;
      gap = true;
      EXPECT_EQ(n, host::FrameAt(dotField) + (host::RetraceTime(host::FrameAt(dotField)) < dotField ? 1 : 0))
          << "landed elsewhere than the dot field's first frame";
    }
    last = n;
  }
  EXPECT_TRUE(gap);
  for (const auto& [n, h] : controlled.shown) {
    if (n % 10 == 0) {
      ASSERT_EQ(h, plain.frames.at(n)) << "frame " << n;
    }
  }
}

TEST(ViewerControls, AStartLandsWhereTheSameKeysLeadAndIsHeardFromThere) {
  const ViewedRun plain = RunWith(std::nullopt, {});
  for (const char* to : {"dot field", "dot-picture wave"}) {
    SCOPED_TRACE(to);
    const ViewedRun started = RunWith(StartPoint{to, 0}, {});
    EXPECT_EQ(started.frames, plain.frames);
    EXPECT_EQ(started.marks, plain.marks);
    const uint64_t at = MarkOf(plain, to);
    ASSERT_FALSE(started.shown.empty());
    EXPECT_GE(host::RetraceTime(started.shown.front().first), at);
    EXPECT_LT(host::RetraceTime(started.shown.front().first), at + host::RetraceTime(1) + 1);
    for (const auto& [n, h] : started.shown) {
      if (n % 10 == 0) {
        ASSERT_EQ(h, plain.frames.at(n)) << "frame " << n;
      }
    }
    EXPECT_EQ(started.heard,
              std::vector<int16_t>(plain.soundtrack.begin() + static_cast<std::ptrdiff_t>(SampleAt(at)),
                                   plain.soundtrack.end()));
  }
  // Seconds after the intro: 30 s in is in the title words.
  const ViewedRun thirty = RunWith(StartPoint{"", 30 * kNsPerSecond}, {});
  const uint64_t intro = MarkOf(plain, "intro");
  ASSERT_FALSE(thirty.shown.empty());
  EXPECT_NEAR(static_cast<double>(host::RetraceTime(thirty.shown.front().first)),
              static_cast<double>(intro + 30 * kNsPerSecond), 2.0 * kNsPerSecond / 70);
}

}  // namespace
