// Faults once the show is running: bad pictures and point data in a data file
// of the right size, files pulled away or made unwritable mid-show, a console
// that fails, module files that do not load, and every way out leaving the
// module files blank on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "driver/end_screen.h"
#include "fault_support.h"

namespace {

using namespace faults;
using testing_support::TempDir;

const std::string kQuestion = "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?";
constexpr double kInCredits = 140.0;  // emulated seconds: the burning credits are running

std::string EndScreenText() {
  std::string s;
  for (const EndScreenLine& line : EndScreen) s += std::string(line.text, line.length) + "\r\n";
  return s;
}

// Runs `action` once, at the first frame of emulated time at or after t.
std::function<void(uint64_t)> At(double seconds, const std::function<void()>& action) {
  const uint64_t frame = host::FrameAt(static_cast<uint64_t>(seconds * 1e9));
  auto done = std::make_shared<bool>(false);
  return [frame, done, action](uint64_t n) {
    if (!*done && n >= frame) {
      *done = true;
      action();
    }
  };
}

void ExpectModulesBlank(const char* context) {
  for (int m = 1; m <= 3; ++m) {
    EXPECT_EQ(ReadFile(ModuleName(m)), BlankModule(m)) << ModuleName(m) << " after " << context;
  }
}

// The time of day runs on as if the show had never reset it (a tick or two of
// rounding per restore).
void ExpectTimeOfDayRestored(const RunOutcome& r, uint32_t startHundredths = 12u * 360000u) {
  const double day = 8640000.0;
  double expected = static_cast<double>(startHundredths) + r.endSeconds * 100.0;
  if (expected >= day) expected -= day;
  EXPECT_NEAR(static_cast<double>(r.timeOfDayHundredths), expected, 20.0);
}

// ---- Bad contents in a data file of the right size ---------------------------

TEST(PictureFaults, ABadIntroPictureLeavesPageZeroAndThePaletteAsTheyWere) {
  struct Case {
    const char* what;
    int headerByte;  // index into PictureFixture::header, or -1
    uint8_t value;
    uint8_t marker;
  } cases[] = {
      {"good picture", -1, 0, 12},      {"manufacturer", 0, 0x0B, 12},  {"version 3", 1, 3, 12},
      {"not run-length", 2, 0, 12},     {"4 bits", 3, 4, 12},           {"3 planes", 4, 3, 12},
      {"trailer marker 10", -1, 0, 10}, {"trailer marker 0", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<uint8_t> gfx = FixtureGfx();
    PictureFixture intro;
    intro.fill = 7;
    intro.red = 100;
    if (c.headerByte >= 0) intro.header[c.headerByte] = c.value;
    intro.marker = c.marker;
    PlacePicture(gfx, layout::kIntroPicture, layout::kIntroPictureEnd, intro);
    WriteFixtureDataSet(gfx);
    ShowRun run;
    run.escapeAt = {8.0};
    run.frameAt = {3.0};
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console, kQuestion + EndScreenText());
    const host::IndexedFrame* f = FrameAtTime(r, 3.0);
    ASSERT_NE(f, nullptr);
    const bool good = c.headerByte < 0 && c.marker == 12;
    // The good picture brings its own palette (red 100 / 4); a refused one
    // leaves the glyph sheet's (red 200 / 4), loaded just before.
    EXPECT_EQ(f->dac[3 * 7], good ? 25 : 50);
    EXPECT_EQ(f->dac[3 * 7 + 1], 1);  // green: the entry number / 4 in both
    int nonZero = 0;
    for (uint8_t p : f->pixels) nonZero += p != 0;
    if (good) {
      EXPECT_EQ(f->pixels[0], 7);
      EXPECT_GT(nonZero, 50000);
    } else {
      EXPECT_EQ(nonZero, 0);
    }
  }
}

// Runs of 63 pixels all through the pixel data: far more pixels than a screen.
std::vector<uint8_t> EndlessRuns(int32_t start, int32_t end, uint8_t colour) {
  std::vector<uint8_t> data(static_cast<size_t>(end - 769 - (start + 128)));
  for (size_t i = 0; i < data.size(); ++i) data[i] = i % 2 == 0 ? 0xFF : colour;
  return data;
}

TEST(PictureFaults, RunsFarPastTheScreenWrapAndTheShowGoesOn) {
  struct Case {
    const char* what;
    int32_t start, end;
  } cases[] = {
      {"intro picture", layout::kIntroPicture, layout::kIntroPictureEnd},
      {"glyph sheet", layout::kGlyphSheet, layout::kGlyphSheetEnd},
      {"wave background", layout::kWavePicture, layout::kWavePictureEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<uint8_t> gfx = FixtureGfx();
    PictureFixture p;
    p.red = 252;
    p.data = EndlessRuns(c.start, c.end, 5);
    PlacePicture(gfx, c.start, c.end, p);
    WriteFixtureDataSet(gfx);
    const auto before = Snapshot();
    ShowRun run;
    run.escapeAt = {kInCredits};
    run.frameAt = {3.0};
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(ContentChanges(before, Snapshot()), std::vector<std::string>{});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Reached(r, "end"));
    EXPECT_EQ(r.console, kQuestion + EndScreenText());
    if (c.start == layout::kIntroPicture) {
      // 1.7 million pixels into a 64 KB window: every byte of page 0 is hit.
      const host::IndexedFrame* f = FrameAtTime(r, 3.0);
      ASSERT_NE(f, nullptr);
      int fives = 0;
      for (uint8_t px : f->pixels) fives += px == 5;
      EXPECT_EQ(fives, 64000);
    }
    ExpectModulesBlank(c.what);
  }
}

// Point data of extreme values: depths far beyond the sway table, numerators
// at the edge of 16 bits, rotation tables that overflow every product.
TEST(PointDataFaults, ExtremeValuesKeepEveryLookupInsideItsTable) {
  struct Case {
    const char* what;
    std::function<int16_t(size_t)> value;
  } cases[] = {
      {"all zero: dots stay at the centre forever", [](size_t) { return int16_t{0}; }},
      {"all 32767", [](size_t) { return int16_t{32767}; }},
      {"all -32768", [](size_t) { return int16_t{-32768}; }},
      {"all -1", [](size_t) { return int16_t{-1}; }},
      {"mixed edges",
       [](size_t i) {
         static const int16_t v[] = {32767, -32768, 0, -1, 1, 3, 1302, -301};
         return v[i % 8];
       }},
      {"small numerators, slow depths", [](size_t i) { return static_cast<int16_t>(i % 3 == 0 ? 1301 : 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<uint8_t> gfx = FixtureGfx();
    for (size_t i = 0; i < static_cast<size_t>(layout::kPointDataEnd) / 2; ++i) {
      const auto v = static_cast<uint16_t>(c.value(i));
      gfx[2 * i] = static_cast<uint8_t>(v);
      gfx[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    WriteFixtureDataSet(gfx);
    const auto before = Snapshot();
    ShowRun run;
    run.escapeAt = {kInCredits};
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(ContentChanges(before, Snapshot()), std::vector<std::string>{});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Reached(r, "end"));
    EXPECT_EQ(r.console, kQuestion + EndScreenText());
  }
}

// ---- Module files ----------------------------------------------------------------

TEST(ModuleFiles, BlankOnDiskAfterEveryWayOut) {
  struct Case {
    const char* what;
    std::vector<double> escapeAt;
    std::optional<double> until;
    size_t modulesLoaded;
  } cases[] = {
      {"Escape in the intro", {1.0}, {}, 1},
      {"Escape in the title words", {20.0}, {}, 1},
      {"Escape in the dot field", {45.0}, {}, 1},
      {"Escape in the dot-picture wave", {70.0}, {}, 2},
      {"Escape in the morphing cloud", {100.0}, {}, 2},
      {"Escape in the burning credits", {kInCredits}, {}, 3},
      {"Escape twice", {20.0, 20.5}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFixtureDataSet();
    ShowRun run;
    run.escapeAt = c.escapeAt;
    run.until = c.until;
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console, kQuestion + EndScreenText());
    EXPECT_TRUE(r.textMode);
    ExpectTimeOfDayRestored(r);
    ASSERT_EQ(r.loaded.size(), c.modulesLoaded);
    for (size_t i = 0; i < r.loaded.size(); ++i) {
      EXPECT_EQ(r.loaded[i], RestoredModule(static_cast<int>(i) + 1)) << "module " << i + 1 << " as loaded";
    }
    ExpectModulesBlank(c.what);
  }
}

TEST(ModuleFiles, BlankOnDiskWheneverTheWindowIsClosed) {
  // Every 2.5 s of the show, and close to the moments the modules are loaded.
  std::vector<double> moments = {0.0, 0.001, 60.69, 60.70, 60.71, 133.53, 133.54, 133.55};
  for (double t = 2.5; t < 160; t += 2.5) moments.push_back(t);
  for (double t : moments) {
    SCOPED_TRACE("closed at " + std::to_string(t));
    TempDir dir;
    WriteFixtureDataSet();
    ShowRun run;
    run.until = t;
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.console, kQuestion);  // no end screen after a close
    EXPECT_TRUE(r.textMode);
    ExpectTimeOfDayRestored(r);
    for (size_t i = 0; i < r.loaded.size(); ++i) {
      EXPECT_EQ(r.loaded[i], RestoredModule(static_cast<int>(i) + 1));
    }
    ExpectModulesBlank("a close");
  }
}

TEST(ModuleFiles, AHeaderLeftByAKilledRunIsBlankedByTheNextRunWithMusic) {
  TempDir dir;
  WriteFixtureDataSet();
  for (int m = 1; m <= 3; ++m) WriteFile(ModuleName(m), RestoredModule(m));

  ShowRun silent;
  silent.answer = "n";
  silent.escapeAt = {kInCredits};
  const RunOutcome quiet = RunShow(silent);
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_TRUE(quiet.started.empty());
  for (int m = 1; m <= 3; ++m)
    EXPECT_EQ(ReadFile(ModuleName(m)), RestoredModule(m)) << "music off touches nothing";

  ShowRun withMusic;
  withMusic.escapeAt = {kInCredits};
  const RunOutcome r = RunShow(withMusic);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.loaded.size(), 3u);
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(r.loaded[static_cast<size_t>(m) - 1], RestoredModule(m));
  ExpectModulesBlank("the next run with music");
}

// The closest a test comes to a power cut between the two writes: the blanking
// open fails while the player loads. The header stays (a valid module), the
// report names the file, and the next run with music blanks it.
TEST(ModuleFiles, AFailedBlankingLeavesAValidModuleThatTheNextRunBlanks) {
  for (int m = 1; m <= 3; ++m) {
    SCOPED_TRACE(ModuleName(m));
    TempDir dir;
    WriteFixtureDataSet();
    ShowRun run;
    run.escapeAt = {kInCredits};
    const std::string name = ModuleName(m);
    run.faults.whileLoading = [name](const std::string& path) {
      if (path == name) ::chmod(path.c_str(), 0444);
    };
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.console, kQuestion + "Runtime error 005 at open of " + name + ".\r\n");
    EXPECT_TRUE(r.textMode);
    EXPECT_EQ(ReadFile(name), RestoredModule(m));

    ::chmod(name.c_str(), 0644);
    ShowRun next;
    next.escapeAt = {kInCredits};
    const RunOutcome again = RunShow(next);
    EXPECT_EQ(again.exitCode, 0);
    ExpectModulesBlank("the next run");
  }
}

std::vector<uint8_t> Garbage(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    b = static_cast<uint8_t>(seed);
  }
  return out;
}

// With the real data set and the real module player: a module file whose body
// is garbage fails to load and leaves that part of the show silent.
TEST(ModuleFiles, AGarbageModuleLeavesTheShowSilentToTheEnd) {
  const std::filesystem::path data = PREVIEW_DATA_DIR;
  if (!std::filesystem::exists(data / "preview2.sfx")) GTEST_SKIP() << "the data set is not built";
  struct Case {
    const char* what;
    std::vector<int> garbled;  // modules whose body (byte 1083 on) is garbage
    size_t headerGarbage;      // and this many garbage bytes over the blank header too
  } cases[] = {
      {"none", {}, 0},
      {"module 2", {2}, 0},
      {"all three, headers too", {1, 2, 3}, 1083},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const char* n : {"preview.gfx", "preview1.sfx", "preview2.sfx", "preview3.sfx"}) {
      std::filesystem::copy_file(data / n, n);
    }
    std::vector<std::vector<uint8_t>> blank(4);
    for (int m : c.garbled) {
      std::vector<uint8_t> bytes = ReadFile(ModuleName(m));
      const size_t from = 1083 - c.headerGarbage;
      const std::vector<uint8_t> junk = Garbage(bytes.size() - from, 2463534242u + static_cast<uint32_t>(m));
      std::copy(junk.begin(), junk.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
      WriteFile(ModuleName(m), bytes);
    }
    for (int m = 1; m <= 3; ++m) {
      blank[static_cast<size_t>(m)] = ReadFile(ModuleName(m));
      std::fill(blank[static_cast<size_t>(m)].begin(), blank[static_cast<size_t>(m)].begin() + 1083, 0);
    }
    ShowRun run;
    run.escapeAt = {kInCredits};
    run.faults.realPlayer = true;
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Reached(r, "end"));
    EXPECT_EQ(r.console, kQuestion + EndScreenText());
    ASSERT_EQ(r.playerResults.size(), 3u);
    for (int m = 1; m <= 3; ++m) {
      const bool bad = std::find(c.garbled.begin(), c.garbled.end(), m) != c.garbled.end();
      EXPECT_EQ(r.playerResults[static_cast<size_t>(m) - 1] != 0, bad) << "module " << m;
      // On disk: as it was, with the header blank.
      EXPECT_EQ(ReadFile(ModuleName(m)), blank[static_cast<size_t>(m)]) << "module " << m;
    }
  }
}

// ---- The machine it runs on ------------------------------------------------------

TEST(Machines, EverySpeedAndTimeOfDayRunsTheWholeShow) {
  struct Case {
    const char* what;
    uint16_t speedTicks;
    uint32_t timeOfDay;
  } cases[] = {
      {"fastest", 0, 12u * 360000u},
      {"just fast (score 299)", 0x299, 12u * 360000u},
      {"not fast (score 300)", 0x300, 12u * 360000u},
      {"slowest that passes (score 650)", 0x650, 12u * 360000u},
      {"started at midnight", 2, 0},
      {"started a moment before midnight", 2, 8640000u - 1},
      {"midnight comes during the show", 0x600, 8640000u - 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFixtureDataSet();
    ShowRun run;
    run.speedTicks = c.speedTicks;
    run.timeOfDayHundredths = c.timeOfDay;
    run.escapeAt = {kInCredits + 30};
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Reached(r, "burning credits"));
    EXPECT_EQ(r.console, kQuestion + EndScreenText());
    EXPECT_EQ(r.loaded.size(), 3u);
    ExpectTimeOfDayRestored(r, c.timeOfDay);
    ExpectModulesBlank(c.what);
  }
}

// ---- Files and console failing while the show runs ----------------------------------

TEST(MidShowFaults, AFailedFileOrConsoleOperationPutsTheMachineBackAndReports) {
  struct Case {
    const char* what;
    double at;
    std::function<void()> action;
    int failConsoleWrite;
    int exitCode;
    std::string report;
    std::vector<int> notLoaded;  // module files the fault comes before
  } cases[] = {
      {"data file gone before the dot field",
       20.0,
       [] { std::filesystem::remove("preview.gfx"); },
       0,
       2,
       "Runtime error 002 at open of preview.gfx.\r\n",
       {}},
      {"data file cut short before the dot-field palette",
       20.0,
       [] { std::filesystem::resize_file("preview.gfx", 42600); },
       0,
       100,
       "Runtime error 100 at read of preview.gfx at byte 42600.\r\n",
       {}},
      {"data file cut short before the second module header",
       50.0,
       [] { std::filesystem::resize_file("preview.gfx", 119000); },
       0,
       100,
       "Runtime error 100 at read of preview.gfx at byte 119000.\r\n",
       {2, 3}},
      {"module 2 made read-only",
       50.0,
       [] { ::chmod("preview2.sfx", 0444); },
       0,
       5,
       "Runtime error 005 at open of preview2.sfx.\r\n",
       {2, 3}},
      {"module 3 turned into a folder",
       100.0,
       [] {
         std::filesystem::rename("preview3.sfx", "saved3");
         std::filesystem::create_directory("preview3.sfx");
       },
       0,
       5,
       "Runtime error 005 at open of preview3.sfx.\r\n",
       {}},
      {"module 3 gone",
       100.0,
       [] { std::filesystem::remove("preview3.sfx"); },
       0,
       2,
       "Runtime error 002 at open of preview3.sfx.\r\n",
       {}},
      {"the end screen cannot be written",
       0.0,
       [] {},
       2,
       29,
       "Runtime error 029 at write to the console.\r\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFixtureDataSet();
    ShowRun run;
    run.escapeAt = {kInCredits};
    run.faults.onFrame = At(c.at, c.action);
    run.faults.failConsoleWrite = c.failConsoleWrite;
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.console, kQuestion + c.report);
    EXPECT_TRUE(r.textMode);
    ExpectTimeOfDayRestored(r);
    for (int m = 1; m <= 3; ++m) {
      if (!std::filesystem::is_regular_file(ModuleName(m))) continue;
      EXPECT_EQ(ReadFile(ModuleName(m)), BlankModule(m)) << ModuleName(m);
    }
    for (int m : c.notLoaded) {
      EXPECT_TRUE(std::find(r.started.begin(), r.started.end(), ModuleName(m)) == r.started.end())
          << ModuleName(m) << " was never loaded";
    }
  }
}

}  // namespace
