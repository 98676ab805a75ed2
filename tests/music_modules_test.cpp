// The show's three composed modules: their files, what two players make of
// them, and the title-word accents of module 1.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "music/modules.h"
#include "music/title_timing.h"

namespace {

struct Expect {
  int number;
  size_t size;
  int minMillis;  // how long the piece must play
};

constexpr Expect kModules[] = {{1, 88713, 62000}, {2, 163985, 75000}, {3, 89105, 115000}};

uint32_t WordBE(const std::vector<uint8_t>& m, size_t at) {
  return (m[at] << 8) | m[at + 1];
}

const std::vector<uint8_t>& Module(int number) {
  static const std::vector<uint8_t> kBuilt[3] = {music::ComposeModule(1), music::ComposeModule(2),
                                                 music::ComposeModule(3)};
  return kBuilt[number - 1];
}

// Renders a module with libxmp at the show's 8000 Hz, mono, up to `seconds`.
std::vector<int16_t> Render(const std::vector<uint8_t>& m, double seconds) {
  xmp_context ctx = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(ctx, m.data(), static_cast<long>(m.size())), 0);
  EXPECT_EQ(xmp_start_player(ctx, 8000, XMP_FORMAT_MONO), 0);
  std::vector<int16_t> out;
  xmp_frame_info fi;
  while (static_cast<double>(out.size()) < seconds * 8000 && xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    const auto* b = static_cast<const int16_t*>(fi.buffer);
    out.insert(out.end(), b, b + fi.buffer_size / 2);
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

// RMS of the first difference (the bright part of the sound) over [from, to) seconds.
double BrightRms(const std::vector<int16_t>& s, double from, double to) {
  const size_t a = static_cast<size_t>(std::max(1.0, from * 8000));
  const size_t b = std::min(s.size(), static_cast<size_t>(to * 8000));
  double sum = 0;
  for (size_t i = a; i < b; ++i) {
    const double d = s[i] - s[i - 1];
    sum += d * d;
  }
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

double Rms(const std::vector<int16_t>& s, double from, double to) {
  const size_t a = static_cast<size_t>(from * 8000);
  const size_t b = std::min(s.size(), static_cast<size_t>(to * 8000));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
  return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0;
}

TEST(MusicModules, FileLayout) {
  for (const Expect& e : kModules) {
    SCOPED_TRACE(e.number);
    const std::vector<uint8_t>& m = Module(e.number);
    ASSERT_EQ(m.size(), e.size);
    EXPECT_EQ(std::string(m.begin() + 1080, m.begin() + 1084), "M.K.");
    const int songLength = m[950];
    ASSERT_GE(songLength, 1);
    ASSERT_LE(songLength, 128);
    EXPECT_EQ(m[951], 127);
    int patterns = 0;
    for (int i = 0; i < 128; ++i) patterns = std::max(patterns, m[952 + i] + 1);
    for (int i = songLength; i < 128; ++i) EXPECT_EQ(m[952 + i], 0) << "unused order entry " << i;
    size_t sampleBytes = 0;
    for (int s = 0; s < 31; ++s) {
      const size_t rec = 20 + 30 * static_cast<size_t>(s);
      const uint32_t length = WordBE(m, rec + 22), loopStart = WordBE(m, rec + 26),
                     loopLength = WordBE(m, rec + 28);
      EXPECT_LE(m[rec + 25], 64);
      EXPECT_GE(loopLength, 1u);
      if (loopLength > 1) {
        EXPECT_LE(loopStart + loopLength, length) << "sample " << s + 1;
      }
      sampleBytes += 2 * length;
    }
    // The samples fill the file exactly, but for the one byte an odd size leaves over.
    EXPECT_EQ(1084 + 1024 * static_cast<size_t>(patterns) + sampleBytes + 1, m.size());
  }
}

TEST(MusicModules, ComposedTheSameEveryTime) {
  for (const Expect& e : kModules) EXPECT_EQ(music::ComposeModule(e.number), Module(e.number)) << e.number;
  EXPECT_THROW(music::ComposeModule(0), std::invalid_argument);
  EXPECT_THROW(music::ComposeModule(4), std::invalid_argument);
}

TEST(MusicModules, LibxmpPlaysEachForItsScene) {
  for (const Expect& e : kModules) {
    SCOPED_TRACE(e.number);
    const std::vector<uint8_t>& m = Module(e.number);
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, m.data(), static_cast<long>(m.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    EXPECT_EQ(info.mod->chn, 4);
    ASSERT_EQ(xmp_start_player(ctx, 8000, XMP_FORMAT_MONO), 0);
    xmp_frame_info fi;
    xmp_get_frame_info(ctx, &fi);
    EXPECT_GE(fi.total_time, e.minMillis);
    EXPECT_LE(fi.total_time, e.minMillis + 12000);
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
}

TEST(MusicModules, SoundsWithoutGapsOrClipping) {
  for (const Expect& e : kModules) {
    SCOPED_TRACE(e.number);
    const std::vector<int16_t> s = Render(Module(e.number), e.minMillis / 1000.0);
    ASSERT_GE(s.size(), static_cast<size_t>(e.minMillis) * 8);
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LT(peak, 30000);  // at full channel volume; the show plays at 155/256
    // After the first second (module 1 fades in) no second falls silent.
    for (int sec = 1; sec < e.minMillis / 1000; ++sec) {
      EXPECT_GT(Rms(s, sec, sec + 1), 150) << "quiet at " << sec << " s";
    }
  }
}

TEST(MusicModules, TitleWordStartTimes) {
  const auto starts = music::TitleWordStartMicros();
  // Word 1 at the first tick on 0:07.70; word 2 waits for the clock to show
  // hundredths of 60 again after word 1 has gone, at 0:09.6x, not 0:08.60.
  EXPECT_NEAR(static_cast<double>(starts[0]), 7745000, 2000);
  EXPECT_NEAR(static_cast<double>(starts[1]), 9612000, 2000);
  EXPECT_NEAR(static_cast<double>(starts[15]), 35921000, 2000);
  for (int i = 1; i < music::kTitleWordCount; ++i) EXPECT_GT(starts[i] - starts[i - 1], 1500000) << i;
  EXPECT_NEAR(static_cast<double>(music::TitleWordsEndMicros()), 37476000, 2000);
}

TEST(MusicModules, TitleWordsLandOnAccents) {
  const std::vector<int16_t> s = Render(Module(1), 37.5);
  for (int64_t us : music::TitleWordStartMicros()) {
    const double t = static_cast<double>(us) / 1e6;
    // Brighter in the 80 ms from the word than over the 300 ms before it.
    EXPECT_GT(BrightRms(s, t, t + 0.08), 1.25 * BrightRms(s, t - 0.3, t)) << "word at " << t << " s";
  }
}

}  // namespace
