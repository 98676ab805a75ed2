/*
 * Checks the program's start-up on a virtual host: the speed limit, the data files and the music
 * question, along with the speed score and the fixed texts. A start-up test first makes a folder
 * with a data set, then calls RunWith, which installs a host, runs the whole program and hands
 * back its exit code and console text. The program leaves its decisions in the globals FastMachine
 * and MusicEnabled, which outlive a run, so the loops set them to the wrong value beforehand. A
 * run that fails on speed or on a file ends before the question is written.
 */
#include "driver/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "driver/demo.h"
#include "driver/end_screen.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteBlankDataSet;
using testing_support::WriteFile;

struct RunResult {
  int exitCode;
  std::string console;
};

// The whole program on the virtual host, ended at the first wait after the
// question when `stopAfterQuestion` (the show itself is not under test here).
RunResult RunWith(const std::string& answer, uint16_t speed = 2, bool stopAfterQuestion = true) {
  host::VirtualHostOptions o;
  o.answer = answer;
  o.speedTicks = speed;
  o.consoleToStdout = false;
  if (stopAfterQuestion) o.until = host::RetraceTime(3);
  host::VirtualHost vh(o);
  // RunProgram takes no host, so this one has to be installed first. Being declared after vh, the
  // scope ends before vh is destroyed.
  const host::ScopedHost hostScope(vh);
  const int code = RunProgram();
  return RunResult{code, vh.Console()};
}

// Each hex digit is weighted by a power of ten: 0x5C9 gives 5*100 + 12*10 + 9 = 629. The score
// therefore does not rise steadily with the ticks, as 0x5FF gives 665 but 0x600 only 600.
TEST(SpeedScore, HexDigitsCountAsDecimalOnes) {
  struct Case {
    uint16_t ticks, score;
  } cases[] = {{0x290, 290}, {0x5C9, 629}, {0x7A3, 803}, {0x5FF, 665},    {0x600, 600},
               {0xF0, 150},  {0x100, 100}, {0x0, 0},     {0xFFFF, 16665}, {0x650, 650}};
  for (const Case& c : cases) EXPECT_EQ(SpeedScoreOf(c.ticks), c.score) << std::hex << c.ticks;
}

// The limits apply to the score: below 300 is fast, 300 to 650 passes, and above 650 ends with
// exit code 7.
TEST(StartupChecks, SpeedThresholds) {
  TempDir dir;
  WriteBlankDataSet();
  struct Case {
    uint16_t ticks;
    int exitCode;
    bool fast;
  } cases[] = {
      {0x5FF, 7, false},                    // 665: too slow, although fewer ticks than 0x600
      {0x600, 0, false},                    // 600 passes
      {0x650, 0, false},                    // exactly 650 passes
      {0x651, 7, false}, {0x299, 0, true},  // 299: fast
      {0x300, 0, false},                    // exactly 300: not fast
  };
  for (const Case& c : cases) {
    // The opposite of the expected value, so a run that never sets the flag fails the check below.
    FastMachine = !c.fast;
    const RunResult r = RunWith("n", c.ticks);
    EXPECT_EQ(r.exitCode, c.exitCode) << std::hex << c.ticks;
    if (c.exitCode == 7) {
      EXPECT_EQ(r.console, ErrorTable[7]);
    } else {
      EXPECT_EQ(FastMachine, c.fast) << std::hex << c.ticks;
    }
  }
}

TEST(StartupChecks, MissingOrWrongFilesAreNamed) {
  struct Case {
    const char* file;
    int action;  // 0 remove, 1 one byte short, 2 one byte long, 3 directory in its place
    int exitCode;
    const char* text;
  } cases[] = {
      {"preview.gfx", 0, 18, " is anywhere decomposed in the hardarea ! (KIA)"},
      {"preview2.sfx", 0, 18, " is anywhere decomposed in the hardarea ! (KIA)"},
      {"preview3.sfx", 1, 4, " is not the original !"},
      {"preview1.sfx", 2, 4, " is not the original !"},
      {"preview.gfx", 3, 18, " is anywhere decomposed in the hardarea ! (KIA)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBlankDataSet();
    // Read first, as two of the actions remove the file.
    const auto size = std::filesystem::file_size(c.file);
    switch (c.action) {
      case 0:
        std::filesystem::remove(c.file);
        break;
      case 1:
        std::filesystem::resize_file(c.file, size - 1);
        break;
      case 2:
        std::filesystem::resize_file(c.file, size + 1);
        break;
      default:
        std::filesystem::remove(c.file);
        std::filesystem::create_directory(c.file);
        break;
    }
    const RunResult r = RunWith("y");
    EXPECT_EQ(r.exitCode, c.exitCode) << c.file;
    EXPECT_EQ(r.console, std::string(c.file) + c.text);
    EXPECT_EQ(r.console.find("DO YOU WANNA"), std::string::npos);
  }
}

// The zero-filled files pass the size check, so the missing write permission is the only fault
// left to report.
TEST(StartupChecks, ReadOnlyFileIsARunTimeError) {
  TempDir dir;
  WriteBlankDataSet();
  ::chmod("preview2.sfx", 0444);
  const RunResult r = RunWith("y");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(r.console, "Runtime error 005 at open of preview2.sfx.\r\n");
}

// Either letter case is accepted and other keys are skipped without an echo: of "12", return, "q
// y" only the final y counts. Escape ends the program with exit code 1.
TEST(StartupChecks, TheMusicQuestion) {
  TempDir dir;
  WriteBlankDataSet();
  struct Case {
    const char* keys;
    int exitCode;
    bool music;
  } cases[] = {
      {"y", 0, true},  {"Y", 0, true},       {"n", 0, false},
      {"N", 0, false}, {"12\rq y", 0, true}, {"\x1b", 1, false},
  };
  for (const Case& c : cases) {
    MusicEnabled = !c.music;
    const RunResult r = RunWith(c.keys);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.keys;
    if (c.exitCode == 1) {
      EXPECT_EQ(r.console, "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?Senseless abort ! WHY ???");
    } else {
      EXPECT_EQ(MusicEnabled, c.music) << c.keys;
      EXPECT_EQ(r.console, "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?");
    }
  }
}

TEST(StartupChecks, EndOfInputAtTheQuestionIsAFailedConsoleRead) {
  TempDir dir;
  WriteBlankDataSet();
  const RunResult r = RunWith("x");
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_EQ(r.console, "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?Runtime error 100 at read of the keyboard.\r\n");
}

TEST(EndScreen, ThirteenLinesOfSeventyEightCharacters) {
  for (const EndScreenLine& line : EndScreen) {
    // The stored length and the length up to the terminating zero must agree, since code that
    // prints a line by its length relies on it.
    EXPECT_EQ(line.length, 78);
    EXPECT_EQ(std::string(line.text).size(), 78u);
  }
}

TEST(ErrorTable, TextsAsTheUserSeesThem) {
  EXPECT_STREQ(ErrorTable[0], "DAS IST MEIN FEHLERCODE !");
  EXPECT_STREQ(ErrorTable[3], "Boot again without the fucking EMM-SLOWDOWNMODE !");
  EXPECT_NE(std::string(ErrorTable[7]).find("side  of your screen"), std::string::npos);
  // Compared by content, so the two entries may be separate strings.
  EXPECT_STREQ(ErrorTable[18], ErrorTable[2]);
  EXPECT_STREQ(ErrorTable[9], "9");
  EXPECT_STREQ(ErrorTable[17], "17");
}

}  // namespace
