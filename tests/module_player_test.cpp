/*
 * Drives ModulePlayer directly, with no host or clock: time passes only as samples are rendered,
 * so 8000 samples at rate 8000 are one second, and each render carries on where the last one
 * stopped. The tests write small modules to a temporary directory, start them and measure the
 * output by its peak or RMS level. The fixture's constant square wave makes sound and silence easy
 * to tell apart.
 */
#include "host/xmp/module_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "mod_fixture.h"
#include "test_support.h"

namespace {

using host::ModulePlayer;
using mod_fixture::MakeModule;
using mod_fixture::Rms;
using testing_support::TempDir;
using testing_support::WriteFile;

// Render has to deliver all n samples even when nothing is playing, as silence. The check is an
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<int16_t> RenderSamples(ModulePlayer& p, size_t n, int16_t fill = 0x5A5A) {
  std::vector<int16_t> out(n, fill);  // garbage, so untouched buffers show
  EXPECT_EQ(p.Render(out.data(), n), n);
  return out;
}

// Widening to int first lets -32768 give 32768, which an int16_t could not hold.
int Peak(const std::vector<int16_t>& s) {
  int m = 0;
  for (int16_t v : s) m = std::max(m, std::abs(int{v}));
  return m;
}

TEST(ModulePlayer, PlaysTheOrderListOnceThenWritesSilence) {
  TempDir dir;
  WriteFile("song.mod", MakeModule());
  ModulePlayer p;
  ASSERT_EQ(p.Start("song.mod", 8000), 0);
  const std::vector<int16_t> first = RenderSamples(p, 8000 * 2);
  EXPECT_GT(Rms(first, 0, first.size()), 3000.0);
  // One pattern of 64 rows at speed 6, 125 BPM: 7.68 s, then nothing.
  const std::vector<int16_t> rest = RenderSamples(p, 8000 * 8);
  // A row is 6 ticks of 20 ms, so 64 rows take 7.68 s or 61440 samples. The first render used
  // 16000, which puts the end at 45440 in rest; 10 samples either side are left unchecked.
  const size_t end = 8000 * 768 / 100 - 8000 * 2;
  EXPECT_GT(Rms(rest, end - 800, end - 10), 3000.0);
  EXPECT_EQ(Peak(std::vector<int16_t>(rest.begin() + end + 10, rest.end())), 0);
  EXPECT_FALSE(p.Playing());
  EXPECT_EQ(Peak(RenderSamples(p, 1000)), 0);
}

TEST(ModulePlayer, LoadsTheWholeFileBeforeStartReturns) {
  TempDir dir;
  std::vector<uint8_t> mod = MakeModule();
  WriteFile("song.mod", mod);
  ModulePlayer reference;
  ASSERT_EQ(reference.Start("song.mod", 8000), 0);
  ModulePlayer p;
  ASSERT_EQ(p.Start("song.mod", 8000), 0);
  // What the show does right after the start: blank the header on disk.
  std::fill(mod.begin(), mod.begin() + 1083, 0);
  WriteFile("song.mod", mod);
  EXPECT_EQ(RenderSamples(p, 16000), RenderSamples(reference, 16000));
}

TEST(ModulePlayer, ScalesEachChannelByVolumeOver256) {
  TempDir dir;
  WriteFile("song.mod", MakeModule());
  struct Case {
    uint8_t v;
    double gain;  // against the full level 256 (a peak of 32512 at note volume 64)
  };
  for (const Case c : {Case{155, 0.61}, Case{78, 0.30}, Case{5, 0.02}, Case{0, 0.0}, Case{255, 1.0}}) {
    ModulePlayer p;
    const uint8_t v[4] = {c.v, c.v, c.v, c.v};
    p.SetVolumes(v);  // before Start: must survive the start's reset
    ASSERT_EQ(p.Start("song.mod", 8000), 0);
    const int peak = Peak(RenderSamples(p, 4000));
    // The expected gain is volume / 256 rounded: 155 gives 0.605 and 255 gives 0.996, both inside
    // the tolerance. The reference 32512 is 127 * 256, 127 being the sample's peak.
    EXPECT_NEAR(peak / 32512.0, c.gain, 0.012) << "volume " << int{c.v};
    EXPECT_LE(peak, 32512) << "no clipping at volume " << int{c.v};
  }
  // Per channel: one channel at 155, three silent, is a quarter of four at 155.
  ModulePlayer all, one;
  const uint8_t four[4] = {155, 155, 155, 155}, single[4] = {155, 0, 0, 0};
  ASSERT_EQ(all.Start("song.mod", 8000), 0);
  ASSERT_EQ(one.Start("song.mod", 8000), 0);
  all.SetVolumes(four);
  one.SetVolumes(single);
  // The channels play the same wave in step, so their peaks add up: about 127 * 155 = 19685 for
  // four and 4921 for one. The tolerance covers rounding, which the factor 4 enlarges.
  EXPECT_NEAR(Peak(RenderSamples(one, 4000)) * 4.0, Peak(RenderSamples(all, 4000)), 40.0);
}

TEST(ModulePlayer, VolumeChangeAppliesFromTheNextSamples) {
  TempDir dir;
  WriteFile("song.mod", MakeModule());
  ModulePlayer p;
  ASSERT_EQ(p.Start("song.mod", 8000), 0);
  const double loud = Rms(RenderSamples(p, 4000), 2000, 4000);
  const uint8_t quiet[4] = {0, 0, 0, 0};
  p.SetVolumes(quiet);
  const std::vector<int16_t> after = RenderSamples(p, 4000);
  EXPECT_GT(loud, 3000.0);
  // The first 400 samples, 50 ms, are left out to give the change time to settle.
  EXPECT_LT(Rms(after, 400, 4000), 1.0);
}

TEST(ModulePlayer, FailedLoadLeavesThePlayerSilent) {
  TempDir dir;
  std::vector<uint8_t> blank = MakeModule();
  std::fill(blank.begin(), blank.begin() + 1083, 0);
  WriteFile("blank.mod", blank);
  WriteFile("noise.mod", std::vector<uint8_t>(3000, 0x37));
  WriteFile("empty.mod", {});
  WriteFile("good.mod", MakeModule());
  for (const char* name : {"missing.mod", "blank.mod", "noise.mod", "empty.mod"}) {
    ModulePlayer p;
    ASSERT_EQ(p.Start("good.mod", 8000), 0);  // a failed start also ends what played before
    // The module already playing does not block this start, and the status must lie in the
    // load-failure range, not merely differ from 0.
    EXPECT_GE(p.Start(name, 8000), ModulePlayer::kLoadFailedBase) << name;
    EXPECT_FALSE(p.Playing()) << name;
    EXPECT_EQ(Peak(RenderSamples(p, 2000)), 0) << name;
    const uint8_t v[4] = {155, 155, 155, 155};
    // Setting volumes and stopping must both be harmless with no module loaded.
    p.SetVolumes(v);
    p.Stop();
    EXPECT_EQ(Peak(RenderSamples(p, 100)), 0) << name;
  }
}

TEST(ModulePlayer, StopSilencesAndIsHarmlessTwice) {
  TempDir dir;
  WriteFile("song.mod", MakeModule());
  ModulePlayer p;
  p.Stop();
  ASSERT_EQ(p.Start("song.mod", 8000), 0);
  RenderSamples(p, 1000);
  p.Stop();
  p.Stop();
  EXPECT_EQ(Peak(RenderSamples(p, 1000)), 0);
  ASSERT_EQ(p.Start("song.mod", 8000), 0);  // and it starts again
  EXPECT_GT(Peak(RenderSamples(p, 1000)), 0);
}

TEST(ModulePlayer, SongLengthFollowsTheRate) {
  TempDir dir;
  WriteFile("song.mod", MakeModule());
  for (unsigned rate : {8000u, 22050u}) {
    ModulePlayer p;
    ASSERT_EQ(p.Start("song.mod", rate), 0);
    ASSERT_EQ(p.Rate(), rate);
    const std::vector<int16_t> s = RenderSamples(p, rate * 9);
    // Nine seconds outlast the song, so the buffer ends in zeros; walking back over them leaves
    // last just past the final sound. That is near 61440 at rate 8000 and 169344 at 22050.
    size_t last = s.size();
    while (last > 0 && s[last - 1] == 0) --last;
    EXPECT_NEAR(double(last) / rate, 7.68, 0.03) << rate;
  }
}

}  // namespace
