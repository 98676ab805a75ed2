// The opening of the show on the virtual host: the intro picture and the
// sixteen title words, seen through the frames the display hands over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "driver/end_screen.h"
#include "effects/intro.h"
#include "effects/title_words.h"
#include "host/virtual/virtual_host.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "runtime/globals.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

constexpr int kLetterBase = 100;  // glyph cell i is filled with colour 100 + i

// Run-length codes the pixels into exactly `bytes` bytes: runs are used only
// as long as bytes still have to be saved, so the stream ends on the last
// pixel. Colours must stay below 0xC0.
std::vector<uint8_t> EncodeExactly(const std::vector<uint8_t>& pixels, size_t bytes) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < pixels.size()) {
    const size_t left = pixels.size() - i;
    const size_t budget = bytes - out.size();
    size_t same = 1;
    while (i + same < pixels.size() && pixels[i + same] == pixels[i] && same < 63) ++same;
    const size_t save = left > budget ? left - budget : 0;
    if (save > 0 && same >= 3) {
      const size_t n = std::min(same, save + 2);
      out.push_back(static_cast<uint8_t>(0xC0 + n));
      out.push_back(pixels[i]);
      i += n;
    } else {
      out.push_back(pixels[i]);
      ++i;
    }
  }
  EXPECT_EQ(out.size(), bytes) << "fixture picture does not fit its region";
  out.resize(bytes, 0);
  return out;
}

std::vector<uint8_t> PictureBytes(const std::vector<uint8_t>& pixels, int32_t start, int32_t end,
                                  uint8_t paletteSeed) {
  std::vector<uint8_t> p(128, 0);
  p[0] = 0x0A;
  p[1] = 5;
  p[2] = 1;
  p[3] = 8;
  p[65] = 1;
  const std::vector<uint8_t> data = EncodeExactly(pixels, static_cast<size_t>(end - start - 897));
  p.insert(p.end(), data.begin(), data.end());
  p.push_back(12);
  for (int i = 0; i < 768; ++i) p.push_back(static_cast<uint8_t>((i * 5 + paletteSeed) & 0xFF));
  return p;
}

// The intro picture: a texture in the upper half, solid bands below; no
// pixel is colour 0, so a half-drawn frame would show.
uint8_t IntroPixel(int x, int y) {
  if (y < 100) return static_cast<uint8_t>(1 + (x + 3 * y) % 64);
  return static_cast<uint8_t>(70 + y / 25);
}

// The glyph sheet: every cell solid in its own colour, the blank cell 0.
std::vector<uint8_t> GlyphSheetPixels() {
  std::vector<uint8_t> px(320 * 72, 0);
  for (int i = 0; i < 29; ++i) {
    const int cx = i < 18 ? (i % 9) * 24 : (i - 18) * 24;
    const int cy = i < 9 ? 0 : i < 18 ? 24 : 48;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x)
        px[static_cast<size_t>((cy + y) * 320 + cx + x)] = static_cast<uint8_t>(kLetterBase + i);
    }
  }
  return px;
}

void WriteOpeningDataSet() {
  std::vector<uint8_t> gfx(static_cast<size_t>(layout::kGfxSize), 0);
  std::vector<uint8_t> intro(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) intro[static_cast<size_t>(y * 320 + x)] = IntroPixel(x, y);
  }
  const auto introBytes = PictureBytes(intro, layout::kIntroPicture, layout::kIntroPictureEnd, 7);
  const auto sheetBytes = PictureBytes(GlyphSheetPixels(), layout::kGlyphSheet, layout::kGlyphSheetEnd, 99);
  std::memcpy(&gfx[layout::kIntroPicture], introBytes.data(), introBytes.size());
  std::memcpy(&gfx[layout::kGlyphSheet], sheetBytes.data(), sheetBytes.size());
  WriteFile("preview.gfx", gfx);
  WriteFile("preview1.sfx", std::vector<uint8_t>(88713, 0));
  WriteFile("preview2.sfx", std::vector<uint8_t>(163985, 0));
  WriteFile("preview3.sfx", std::vector<uint8_t>(89105, 0));
}

uint8_t IntroDac(int index, int component) {
  return static_cast<uint8_t>(((3 * index + component) * 5 + 7) & 0xFF) >> 2;
}

enum class Shows { Blank, Intro, Other };

Shows Classify(const uint8_t* pixels) {
  bool blank = true, intro = true;
  for (int y = 0; y < 200 && (blank || intro); ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = pixels[y * 320 + x];
      if (v != 0) blank = false;
      if (v != IntroPixel(x, y)) intro = false;
    }
  }
  return blank ? Shows::Blank : intro ? Shows::Intro : Shows::Other;
}

// What a test needs of a frame: the whole picture's class, the rows around
// the words (69 to 94) and the DAC.
constexpr int kBandTop = 69;
constexpr int kBandRows = 26;

struct Frame {
  uint64_t n = 0;
  bool text = true;
  Shows shows = Shows::Blank;
  std::vector<uint8_t> band;
  uint8_t dac[768] = {};
  uint8_t At(int x, int y) const { return band[static_cast<size_t>((y - kBandTop) * 320 + x)]; }
};

int CellIndex(char c) {
  return (c >= 0x41 && c <= 0x5D) ? c - 0x41 : -1;
}

// Seconds of demo time at the start of frame n, the clock having been reset
// at t0.
double DemoSeconds(uint64_t n, uint64_t t0) {
  return static_cast<double>(host::RetraceTime(n) - t0) / 1e9;
}

class OpeningTest : public ::testing::Test {
 protected:
  OpeningTest() { WriteOpeningDataSet(); }

  host::VirtualHostOptions Options() {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    o.wantFrame = [](uint64_t) { return true; };
    o.onFrame = [this](uint64_t n, const host::IndexedFrame& f) {
      Frame fr;
      fr.n = n;
      fr.text = f.text;
      fr.shows = Classify(f.pixels);
      fr.band.assign(f.pixels + kBandTop * 320, f.pixels + (kBandTop + kBandRows) * 320);
      std::memcpy(fr.dac, f.dac, 768);
      frames_.push_back(std::move(fr));
    };
    return o;
  }

  TempDir dir_;
  std::vector<Frame> frames_;
};

TEST_F(OpeningTest, IntroAndTitleWordsOnTheirCues) {
  host::VirtualHostOptions o = Options();
  // A key other than Escape during the intro must change nothing.
  o.windowKeys.push_back(testing_support::WindowKey(3.0, 'a', 30));
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  ResetVga();
  ClockInit();
  MusicEnabled = false;
  // Start on a system tick, so demo time and emulated time agree to a tick.
  vh.SleepUntil(host::SystemTickTime(2));
  const uint64_t t0 = vh.Now();  // RunIntro's clock reset happens at once
  RunIntro();
  const uint64_t introEnd = vh.Now();
  RunTitleWords();
  PlatformNow();  // hand over the frames up to here
  ASSERT_FALSE(frames_.empty());

  // The intro: from its start until 0:07.00 every frame is either blank or
  // the whole picture with its palette, never a part of it; the picture is
  // on screen through the last frame before 0:07.00.
  EXPECT_NEAR(static_cast<double>(introEnd - t0) / 1e9, 7.0, 0.06);
  size_t i = 0;
  uint64_t lastIntro = 0, firstIntro = 0;
  for (; i < frames_.size() && host::RetraceTime(frames_[i].n) < introEnd; ++i) {
    const Shows s = frames_[i].shows;
    ASSERT_NE(s, Shows::Other) << "frame " << frames_[i].n;
    if (s == Shows::Intro) {
      if (firstIntro == 0) firstIntro = frames_[i].n;
      lastIntro = frames_[i].n;
      EXPECT_EQ(frames_[i].dac[3 * 77 + 1], IntroDac(77, 1));
    }
  }
  ASSERT_NE(firstIntro, 0u);
  EXPECT_LT(DemoSeconds(firstIntro, t0), 0.05);
  EXPECT_GT(DemoSeconds(lastIntro + 1, t0), 6.94);
  for (uint64_t n = firstIntro; n <= lastIntro; ++n) EXPECT_EQ(frames_[n - frames_[0].n].shows, Shows::Intro);

  // The words. Each starts on a clear band, gains one letter per frame from
  // the left, sits at its centred position on rows 70..93, and the grey
  // background rises to 56 and falls to 1 around it.
  const double expectedCue[16] = {7.70,  9.60,  11.50, 13.50, 15.50, 17.50, 19.30, 21.30,
                                  23.00, 24.80, 26.70, 28.60, 30.40, 32.30, 34.00, 35.90};
  auto at = [&](size_t k, int x, int y) { return frames_[k].At(x, y); };
  auto bandClear = [&](size_t k) {
    for (int y = 70; y < 94; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (at(k, x, y) != 0) return false;
      }
    }
    return true;
  };
  for (int w = 0; w < 16; ++w) {
    SCOPED_TRACE("word " + std::to_string(w + 1));
    const std::string text(TitleWords[w]);
    const int left = TitleWordX(text.size()) & ~3;
    const int first = kLetterBase + CellIndex(text[0]);
    while (i < frames_.size() && !bandClear(i)) ++i;
    while (i < frames_.size() && at(i, left, 80) != first) ++i;
    ASSERT_LT(i, frames_.size());
    const size_t f = i;
    // Cue reached, then 15 retraces of rising grey, then the letter's own.
    const double cue = DemoSeconds(frames_[f].n - 16, t0);
    EXPECT_GE(cue, expectedCue[w] - 0.02);
    EXPECT_LE(cue, expectedCue[w] + 0.075);
    EXPECT_EQ(frames_[f].dac[0], 56);
    EXPECT_EQ(frames_[f].dac[6], 56);  // entry 2: grey
    for (size_t k = 0; k < text.size(); ++k) {
      const int cell = CellIndex(text[k]);
      const int colour = cell < 0 ? 0 : kLetterBase + cell;
      const int lx = left + 24 * static_cast<int>(k);
      EXPECT_EQ(at(f + k, lx, 70), colour) << k;
      EXPECT_EQ(at(f + k, lx + 23, 93), colour) << k;
      if (k + 1 < text.size() && CellIndex(text[k + 1]) >= 0) {
        EXPECT_EQ(at(f + k, lx + 24, 80), 0) << k;  // the next letter is not there yet
      }
    }
    const size_t done = f + text.size() - 1;
    EXPECT_EQ(at(done, left, 69), 0);
    EXPECT_EQ(at(done, left, 94), 0);
    EXPECT_EQ(at(done, left - 1, 80), 0);
    EXPECT_EQ(at(done, left + 24 * static_cast<int>(text.size()), 80), 0);
    // Background: rising before the first letter, falling after the last.
    for (size_t k = f - 15; k < f; ++k) EXPECT_LE(frames_[k].dac[0], frames_[k + 1].dac[0]);
    EXPECT_LT(frames_[f - 8].dac[0], 56);
    for (size_t k = done; k < done + 56; ++k) EXPECT_GE(frames_[k].dac[0], frames_[k + 1].dac[0]);
    EXPECT_EQ(frames_[done + 57].dac[0], 1);
    EXPECT_EQ(frames_[done + 57].dac[2], 1);
    i = done + 1;
  }
  // The last word ends about 0:37.5 and the pages are cleared.
  EXPECT_NEAR(static_cast<double>(vh.Now() - t0) / 1e9, 37.5, 0.1);
  for (int p = 0; p < 4; ++p) {
    for (uint32_t a = 0; a < 64000; ++a) ASSERT_EQ(Vga.planes[p][a], 0);
  }
}

TEST_F(OpeningTest, EscapeDuringTheIntroEndsTheShowBeforeTheFirstWord) {
  host::VirtualHostOptions o = Options();
  o.answer = "n";
  o.windowKeys.push_back(testing_support::WindowKey(3.0, 27, 1));
  o.until = static_cast<uint64_t>(60e9);  // a safety net only
  host::VirtualHost vh(o);
  const host::ScopedHost hostScope(vh);
  const int code = RunProgram();
  EXPECT_EQ(code, 0);
  // The end screen followed without a further key.
  std::string expected;
  for (const EndScreenLine& line : EndScreen) expected += std::string(line.text, line.length) + "\r\n";
  EXPECT_NE(vh.Console().find(expected), std::string::npos);
  // The intro was shown, no letter ever reached the screen, and the show
  // ended when the title words were due to begin, 7 s after the intro
  // started.
  uint64_t introStart = 0;
  bool sawIntro = false;
  for (const Frame& f : frames_) {
    if (f.text) continue;  // a text frame's pixels mean nothing
    if (introStart == 0) introStart = f.n;
    sawIntro = sawIntro || f.shows == Shows::Intro;
    for (int y = 70; y < 94; ++y) {
      for (int x = 0; x < 320; ++x) ASSERT_LT(f.At(x, y), kLetterBase) << f.n;
    }
  }
  ASSERT_NE(introStart, 0u);
  EXPECT_TRUE(sawIntro);
  // The Escape came during the intro.
  EXPECT_LT(host::RetraceTime(introStart), o.windowKeys[0].at);
  EXPECT_NEAR(static_cast<double>(vh.Now() - host::RetraceTime(introStart)) / 1e9, 7.0, 0.1);
}

}  // namespace
