// The show's three composed modules: their files, what two players make of
// them, how loud and bright they sound at the show's volume, how much of them
// is kick and snare, that modules 1 and 2 have died away when the show stops
// them, that no note hangs on, module 1's even time and its title-word
// accents. The whole show's soundtrack (loudness, true peak) is measured by
// scripts/measure_music.py.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/virtual/virtual_host.h"
#include "music/mod_format.h"
#include "music/mod_lint.h"
#include "music/module_header.h"
#include "music/modules.h"
#include "music/player.h"
#include "music/score.h"
#include "music/title_timing.h"
#include "platform/clock.h"
#include "resources/layout.h"
#include "runtime/globals.h"
#include "test_support.h"

namespace {

struct Expect {
  int number;
  size_t size;
  int soundsMillis;  // how long the piece sounds without a break
  int maxMillis;     // when its order list has ended
  int stopMillis;    // when the show stops it (0: not before Escape)
};

// Modules 1 and 2 end on a last hit that has died away when the show stops
// them (as the capture tool records it: 60.70 s after module 1 starts, at
// the end of the dot field's fade, and 72.81 s after module 2 starts, at the
// end of the fly-through). Module 3 plays under credits that repeat until
// Escape: half an hour at least.
constexpr Expect kModules[] = {
    {1, 88713, 60000, 64000, 60697}, {2, 163985, 72000, 76000, 72810}, {3, 89105, 1800000, 2000000, 0}};

// The show's full level, 155 of 256, as the player's channel volume of 0..100.
constexpr int kShowChannelVolume = (155 * 100 + 128) / 256;

uint32_t WordBE(const std::vector<uint8_t>& m, size_t at) {
  return (m[at] << 8) | m[at + 1];
}

const std::vector<uint8_t>& Module(int number) {
  static const std::vector<uint8_t> kBuilt[3] = {music::ComposeModule(1), music::ComposeModule(2),
                                                 music::ComposeModule(3)};
  return kBuilt[number - 1];
}

// Renders a module with libxmp at the show's 8000 Hz, mono, up to `seconds`,
// at full channel volume or at the one given.
std::vector<int16_t> Render(const std::vector<uint8_t>& m, double seconds, int channelVolume = 100) {
  xmp_context ctx = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(ctx, m.data(), static_cast<long>(m.size())), 0);
  EXPECT_EQ(xmp_start_player(ctx, 8000, XMP_FORMAT_MONO), 0);
  xmp_set_player(ctx, XMP_PLAYER_AMP, 1);  // as the show's player
  for (int ch = 0; ch < 4; ++ch) xmp_channel_vol(ctx, ch, channelVolume);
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

// A fourth-order Butterworth filter (two biquads) at `hz`, high- or low-pass.
std::vector<double> Butterworth(const std::vector<int16_t>& s, double hz, bool high) {
  const double w = 2 * M_PI * hz / 8000, cw = std::cos(w), sw = std::sin(w);
  std::vector<double> x(s.begin(), s.end());
  for (double q : {0.5412, 1.3066}) {
    const double alpha = sw / (2 * q), a0 = 1 + alpha;
    const double b0 = (high ? 1 + cw : 1 - cw) / 2 / a0, b1 = (high ? -(1 + cw) : 1 - cw) / a0, b2 = b0,
                 a1 = -2 * cw / a0, a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x) {
      const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
    }
  }
  return x;
}

// Share of the energy above or below a frequency.
double ShareOf(const std::vector<int16_t>& s, double hz, bool above) {
  const std::vector<double> x = Butterworth(s, hz, above);
  double part = 0, all = 0;
  for (size_t i = 0; i < s.size(); ++i) part += x[i] * x[i], all += static_cast<double>(s[i]) * s[i];
  return all > 0 ? part / all : 0;
}

// The order list's patterns, each as 64 rows of 4 cells.
struct Song {
  std::vector<uint8_t> order;
  std::vector<std::array<std::array<music::Cell, 4>, 64>> patterns;
  std::vector<bool> loops;  // per sample slot 1..31 (index 0 unused)
};

Song Read(const std::vector<uint8_t>& m) {
  Song song;
  song.order.assign(m.begin() + 952, m.begin() + 952 + m[950]);
  const int count = *std::max_element(m.begin() + 952, m.begin() + 1080) + 1;
  song.patterns.resize(static_cast<size_t>(count));
  for (int p = 0; p < count; ++p) {
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 4; ++c) {
        const uint8_t* b = m.data() + 1084 + 1024 * p + 16 * r + 4 * c;
        music::Cell& cell =
            song.patterns[static_cast<size_t>(p)][static_cast<size_t>(r)][static_cast<size_t>(c)];
        cell.sample = static_cast<uint8_t>((b[0] & 0xF0) | (b[2] >> 4));
        cell.period = static_cast<uint16_t>(((b[0] & 0x0F) << 8) | b[1]);
        cell.effect = b[2] & 0x0F;
        cell.param = b[3];
      }
    }
  }
  song.loops.assign(32, false);
  for (size_t s = 0; s < 31; ++s) song.loops[s + 1] = WordBE(m, 20 + 30 * s + 28) > 1;
  return song;
}

bool Silences(const music::Cell& c) {
  return (c.effect == 0xC && c.param == 0) || (c.effect == 0xE && c.param >> 4 == 0xC);
}

// Every place where a looping note still sounds at the end of a pattern and
// the next pattern in the order list neither strikes nor silences that channel
// in its first bar (sooner is a tie over the bar line, or a fade).
std::vector<std::string> HangingNotes(const Song& song) {
  std::vector<std::string> found;
  uint8_t instrument[4] = {}, sounding[4] = {};
  for (size_t i = 0; i < song.order.size(); ++i) {
    for (const auto& row : song.patterns[song.order[i]]) {
      for (size_t c = 0; c < 4; ++c) {
        if (row[c].sample) instrument[c] = row[c].sample;
        if (row[c].period) sounding[c] = song.loops[instrument[c]] ? instrument[c] : 0;
        if (Silences(row[c])) sounding[c] = 0;
      }
    }
    if (i + 1 == song.order.size()) break;
    for (size_t c = 0; c < 4; ++c) {
      const auto& next = song.patterns[song.order[i + 1]];
      const bool takenUp = std::any_of(next.begin(), next.begin() + 16,
                                       [&](const auto& row) { return row[c].period || Silences(row[c]); });
      if (sounding[c] && !takenUp) {
        found.push_back("order " + std::to_string(i) + " channel " + std::to_string(c) + " sample " +
                        std::to_string(sounding[c]));
      }
    }
  }
  return found;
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
    EXPECT_GE(fi.total_time, e.soundsMillis);
    EXPECT_LE(fi.total_time, e.maxMillis);
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
}

// A one-pattern module of one looping sample, clean for the lint; each case
// adds one fault to it.
std::vector<uint8_t> LintFixture(void (*fault)(music::Module&), size_t extraBytes) {
  music::Module m;
  m.title = "lint";
  m.samples.resize(1);
  m.samples[0].name = "tone";
  m.samples[0].data.assign(64, 20);
  m.samples[0].loopLength = 64;
  m.patterns.resize(1);
  m.order = {0};
  m.patterns[0].rows[0][1] = {1, music::NotePeriod(music::ParseNote("C-3")), 0x0, 0x47};  // C E G: inside
  m.patterns[0].rows[0][2] = {0, 0, 0xE, 0x60};
  m.patterns[0].rows[63][2] = {0, 0, 0xE, 0x61};
  if (fault) fault(m);
  std::vector<uint8_t> file = music::WriteModule(m);
  file.insert(file.end(), extraBytes, 0);
  return file;
}

TEST(MusicModules, LintFindsEachFault) {
  struct Case {
    const char* name;
    void (*fault)(music::Module&);
    size_t extraBytes;
    std::vector<std::string> found;  // a part of each fault's text, in order
  };
  const Case cases[] = {
      {"clean (its odd size leaves the one byte over)", nullptr, 0, {}},
      {"loop jump in another channel than its start",
       [](music::Module& m) {
         m.patterns[0].rows[63][2] = {};
         m.patterns[0].rows[63][0] = {0, 0, 0xE, 0x61};
       },
       0,
       {"row 63 channel 0: loop jump without a loop start", "row 0 channel 2: loop start without a jump"}},
      {"arpeggio struck above the table's top",
       [](music::Module& m) {
         m.patterns[0].rows[8][3] = {1, music::NotePeriod(music::ParseNote("G-3")), 0x0, 0x47};
       },
       0,
       {"row 8 channel 3: arpeggio reaches 3 semitones above B-3"}},
      {"arpeggio on a held note, set on a row of its own",
       [](music::Module& m) {
         m.patterns[0].rows[4][1] = {0, music::NotePeriod(music::ParseNote("A-3")), 0x0, 0x0};
         m.patterns[0].rows[5][1] = {0, 0, 0x0, 0x37};
       },
       0,
       {"row 5 channel 1: arpeggio reaches 5 semitones above B-3"}},
      {"two bytes after the last sample", nullptr, 2, {"3 bytes after the last sample"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> found = music::LintModule(LintFixture(c.fault, c.extraBytes));
    ASSERT_EQ(found.size(), c.found.size()) << (found.empty() ? "" : found.front());
    for (size_t i = 0; i < found.size(); ++i)
      EXPECT_NE(found[i].find(c.found[i]), std::string::npos) << found[i];
  }
}

TEST(MusicModules, LintFindsNothingInTheModules) {
  for (const Expect& e : kModules) {
    for (const std::string& fault : music::LintModule(Module(e.number))) {
      ADD_FAILURE() << "module " << e.number << ": " << fault;
    }
  }
}

// Where a player has got to, once per 10 ms of rendering: its length and the
// order positions it plays, each once per visit.
struct PlayedSong {
  double seconds = 0;
  std::vector<int> orders;
};

void Visit(PlayedSong& s, int order) {
  if (s.orders.empty() || s.orders.back() != order) s.orders.push_back(order);
}

PlayedSong PlayWithLibxmp(const std::vector<uint8_t>& m) {
  PlayedSong s;
  xmp_context ctx = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(ctx, m.data(), static_cast<long>(m.size())), 0);
  EXPECT_EQ(xmp_start_player(ctx, 8000, XMP_FORMAT_MONO), 0);
  xmp_frame_info fi;
  size_t samples = 0;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    Visit(s, fi.pos);
    samples += static_cast<size_t>(fi.buffer_size) / 2;
  }
  s.seconds = static_cast<double>(samples) / 8000;
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return s;
}

PlayedSong PlayWithLibopenmpt(const std::vector<uint8_t>& m) {
  PlayedSong s;
  openmpt_module* mod = openmpt_module_create_from_memory2(m.data(), m.size(), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(mod, nullptr);
  if (!mod) return s;
  std::vector<int16_t> buffer(80);
  size_t samples = 0;
  while (true) {
    const int order = openmpt_module_get_current_order(mod);  // where the next samples come from
    const size_t n = openmpt_module_read_mono(mod, 8000, buffer.size(), buffer.data());
    if (n == 0) break;
    samples += n;
    Visit(s, order);
  }
  // Once the song has ended libopenmpt reports order 0 for the last row's
  // remaining ticks.
  if (s.orders.size() > 1 && s.orders.back() == 0) s.orders.pop_back();
  s.seconds = static_cast<double>(samples) / 8000;
  openmpt_module_destroy(mod);
  return s;
}

TEST(MusicModules, LibopenmptAndLibxmpPlayEachAlike) {
  for (const Expect& e : kModules) {
    SCOPED_TRACE(e.number);
    const PlayedSong xmp = PlayWithLibxmp(Module(e.number));
    const PlayedSong mpt = PlayWithLibopenmpt(Module(e.number));
    EXPECT_NEAR(xmp.seconds, mpt.seconds, 0.5);
    EXPECT_EQ(xmp.orders, mpt.orders);
    std::vector<int> everyOrder(Module(e.number)[950]);
    for (size_t i = 0; i < everyOrder.size(); ++i) everyOrder[i] = static_cast<int>(i);
    EXPECT_EQ(xmp.orders, everyOrder);
  }
}

TEST(MusicModules, SoundsWithoutGapsOrClipping) {
  for (const Expect& e : kModules) {
    SCOPED_TRACE(e.number);
    const std::vector<int16_t> s = Render(Module(e.number), e.soundsMillis / 1000.0);
    ASSERT_GE(s.size(), static_cast<size_t>(e.soundsMillis) * 8);
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LT(peak, 32767);  // unclipped even at full channel volume; the show plays at 155/256
    // After the first second (module 1 fades in) no second falls silent.
    for (int sec = 1; sec < e.soundsMillis / 1000; ++sec) {
      EXPECT_GT(Rms(s, sec, sec + 1), 150) << "quiet at " << sec << " s";
    }
  }
}

TEST(MusicModules, LoudBrightAndUnclippedAtTheShowsVolume) {
  for (const Expect& e : kModules) {
    SCOPED_TRACE(e.number);
    const double seconds = std::min(e.soundsMillis, 600000) / 1000.0;
    const std::vector<int16_t> s = Render(Module(e.number), seconds, kShowChannelVolume);
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    const double rmsDb = 20 * std::log10(Rms(s, 0, seconds) / 32768);
    // Each module on its own; the loudness of the show's soundtrack (-17 to
    // -14 LUFS) is measured by scripts/measure_music.py.
    EXPECT_GE(rmsDb, -19.0);
    EXPECT_LE(rmsDb, -13.0);
    EXPECT_LE(peak, 29205);  // -1 dBFS
    // A bright lead and crisp drums over the bass, not a boom: at 8000 Hz
    // the 1.5 to 4 kHz band is all the presence the music can have.
    EXPECT_GE(ShareOf(s, 1500, true), 0.08);
    EXPECT_LE(ShareOf(s, 125, false), 0.20);
  }
}

// The module with every sample but the named ones silenced.
std::vector<uint8_t> OnlySamples(const std::vector<uint8_t>& m, const std::vector<std::string>& keep) {
  std::vector<uint8_t> out = m;
  const int patterns = *std::max_element(m.begin() + 952, m.begin() + 1080) + 1;
  size_t at = 1084 + 1024 * static_cast<size_t>(patterns);
  for (size_t s = 0; s < 31; ++s) {
    const char* name = reinterpret_cast<const char*>(m.data() + 20 + 30 * s);
    const size_t length = 2 * WordBE(m, 20 + 30 * s + 22);
    const std::string n(name, strnlen(name, 22));
    if (std::find(keep.begin(), keep.end(), n) == keep.end()) {
      std::fill(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + length), 0);
    }
    at += length;
  }
  return out;
}

double Power(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return sum;
}

TEST(MusicModules, KickAndSnareCarryAFairShare) {
  for (const Expect& e : kModules) {
    SCOPED_TRACE(e.number);
    const double seconds = (e.stopMillis ? e.stopMillis : 600000) / 1000.0;
    const double all = Power(Render(Module(e.number), seconds, kShowChannelVolume));
    const double drums =
        Power(Render(OnlySamples(Module(e.number), {"kick", "snare"}), seconds, kShowChannelVolume));
    EXPECT_GE(drums / all, 0.15);
    EXPECT_EQ(Power(Render(OnlySamples(Module(e.number), {}), 10)), 0.0);  // the silencing silences
  }
}

TEST(MusicModules, DiedAwayWhenTheShowStopsThem) {
  for (const Expect& e : kModules) {
    if (!e.stopMillis) continue;
    SCOPED_TRACE(e.number);
    // At full channel volume, without the show's fade.
    const double stop = e.stopMillis / 1000.0;
    const std::vector<int16_t> s = Render(Module(e.number), stop);
    ASSERT_GE(s.size(), static_cast<size_t>(stop * 8000) - 1);
    EXPECT_LE(20 * std::log10(std::max(Rms(s, stop - 0.05, stop), 1e-3) / 32768), -40.0);
    // And the hit itself comes less than a second before: the end is composed, not a gap.
    EXPECT_GT(Rms(s, stop - 1.0, stop - 0.5), 2000);
  }
}

// Each row of the order list as played: its length in samples at 8000 Hz and
// whether it sets the speed or the tempo.
struct PlayedRow {
  int samples;
  bool setsTime;
};

std::vector<PlayedRow> PlayedRows(const Song& song) {
  std::vector<PlayedRow> rows;
  int speed = 6, bpm = 125;
  for (uint8_t p : song.order) {
    for (const auto& row : song.patterns[p]) {
      bool sets = false, breaks = false;
      for (const music::Cell& c : row) {
        if (c.effect == 0xF && c.param) {
          sets = true;
          (c.param < 32 ? speed : bpm) = c.param;
        }
        breaks = breaks || c.effect == 0xD;
      }
      rows.push_back({speed * (20000 / bpm), sets});  // whole samples per tick, as the player renders
      if (breaks) break;
    }
  }
  return rows;
}

TEST(MusicModules, OpeningKeepsEvenTime) {
  // Tempo changes only on a bar's first row, every row of a bar alike, and a
  // bar within 5 % of the one before.
  const std::vector<PlayedRow> rows = PlayedRows(Read(Module(1)));
  ASSERT_EQ(rows.size() % 16, 0u);
  int previous = 0;
  for (size_t bar = 0; bar < rows.size(); bar += 16) {
    for (size_t r = bar + 1; r < bar + 16; ++r) {
      EXPECT_FALSE(rows[r].setsTime) << "row " << r;
      EXPECT_EQ(rows[r].samples, rows[bar].samples) << "row " << r;
    }
    if (previous) {
      EXPECT_LE(std::abs(rows[bar].samples - previous) * 100, 5 * previous) << "bar " << bar / 16;
    }
    previous = rows[bar].samples;
  }
}

TEST(MusicModules, SampleNamesCreditTheMusician) {
  for (const Expect& e : kModules) {
    const std::vector<uint8_t>& m = Module(e.number);
    std::string names;
    for (size_t s = 0; s < 31; ++s) {
      const char* name = reinterpret_cast<const char*>(m.data() + 20 + 30 * s);
      names.append(name, strnlen(name, 22)).push_back('|');
    }
    EXPECT_NE(names.find("tarnik"), std::string::npos) << "module " << e.number << ": " << names;
  }
}

TEST(MusicModules, NoNoteHangsIntoAPatternThatDoesNotPlayIt) {
  for (const Expect& e : kModules) {
    for (const std::string& where : HangingNotes(Read(Module(e.number)))) {
      ADD_FAILURE() << "module " << e.number << ": " << where;
    }
  }
}

TEST(MusicModules, HeldNotesAreEndedWhereTheNextPatternIsSilent) {
  // Pattern 0 holds a looping note on channel 0 and strikes one on channel 1
  // on its last row; pattern 1 plays nothing in its first bar, pattern 2
  // plays channel 0 again on its last row of that bar.
  music::Module m;
  m.samples.resize(1);
  m.samples[0].data.assign(64, 0);
  m.samples[0].loopLength = 64;
  m.patterns.resize(3);
  m.patterns[0].rows[0][0] = {1, 428, 0, 0};
  m.patterns[0].rows[63][1] = {1, 428, 0, 0};
  m.patterns[0].rows[63][2] = {1, 428, 0xC, 0};  // already silenced
  m.patterns[1].rows[16][0] = {1, 428, 0, 0};
  m.patterns[1].rows[16][1] = {1, 428, 0, 0};
  m.patterns[2].rows[15][0] = {1, 428, 0, 0};
  m.order = {0, 2, 0, 1};
  music::EndHeldNotes(m);
  const music::Cell& held = m.patterns[0].rows[63][0];
  const music::Cell& struck = m.patterns[0].rows[63][1];
  EXPECT_EQ(held.effect, music::kSetVolume);
  EXPECT_EQ(held.param, 0);
  EXPECT_EQ(struck.effect, music::kExtended);  // cut half way through its row
  EXPECT_EQ(struck.param, 0xC3);
  EXPECT_EQ(m.patterns[2].rows[63][0].effect, 0);  // the song's end needs no cut
  music::Module busy = m;
  busy.patterns[0].rows[63][0].effect = music::kPatternBreak;
  busy.patterns[0].rows[63][0].param = 0;
  EXPECT_THROW(music::EndHeldNotes(busy), std::logic_error);
}

TEST(MusicModules, CreditsMusicDoesNotComeRoundTheSameWay) {
  // No run of twelve order entries (a minute and a half) comes back unchanged.
  const Song song = Read(Module(3));
  ASSERT_GE(song.order.size(), 100u);
  for (size_t a = 0; a + 12 <= song.order.size(); ++a) {
    for (size_t b = a + 1; b + 12 <= song.order.size(); ++b) {
      EXPECT_FALSE(std::equal(song.order.begin() + static_cast<long>(a),
                              song.order.begin() + static_cast<long>(a) + 12,
                              song.order.begin() + static_cast<long>(b)))
          << "orders " << a << " and " << b;
    }
  }
}

// The rate the show asks its player for, and the one its soundtrack is mixed at.
class RateHost : public host::VirtualHost {
 public:
  using host::VirtualHost::VirtualHost;
  int MusicStart(const std::string& path, unsigned rate) override {
    rates.push_back(rate);
    return host::VirtualHost::MusicStart(path, rate);
  }
  std::vector<unsigned> rates;
};

TEST(MusicModules, OpeningIsLaidForTheShowsMixingRate) {
  testing_support::TempDir dir;
  for (const char* name : {"preview.gfx", "preview1.sfx"}) {
    std::filesystem::copy_file(std::filesystem::path(PREVIEW_DATA_DIR) / name, name);
  }
  host::VirtualHostOptions o;
  o.consoleToStdout = false;
  RateHost vh(o);
  const host::ScopedHost hostScope(vh);
  ClockInit();
  MusicEnabled = true;
  RestoreModuleHeader(layout::kModule1Header, "preview1.sfx", true);
  StopMusic();
  MusicEnabled = false;
  const unsigned expected[] = {music::kOpeningMixRate};
  EXPECT_TRUE(std::equal(vh.rates.begin(), vh.rates.end(), std::begin(expected), std::end(expected)) &&
              o.audioRate == music::kOpeningMixRate)
      << "module 1's title-word rows are laid for libxmp's whole samples per tick at "
      << music::kOpeningMixRate << " Hz; the show now mixes at " << (vh.rates.empty() ? 0 : vh.rates[0])
      << " Hz (its soundtrack at " << o.audioRate
      << " Hz), where they drift off the words: compose module 1 for the new rate";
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
