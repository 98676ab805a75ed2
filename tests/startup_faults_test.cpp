// Bad data files and failing files or console at start-up: each gets its own
// message and exit code, and nothing on disk changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "driver/end_screen.h"
#include "fault_support.h"
#include "runtime/errors.h"

namespace {

using namespace faults;
using testing_support::TempDir;

const std::string kQuestion = "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?";

// Each line is taken by its stored length and closed with CR LF, the form in which the console
// text is compared.
std::string EndScreenText() {
  std::string s;
  for (const EndScreenLine& line : EndScreen) s += std::string(line.text, line.length) + "\r\n";
  return s;
}

enum class Fault { Missing, OneShort, OneLong, Directory, NoWriteBit };

void Inject(const std::string& file, Fault fault) {
  // Measured before the switch because two of the faults delete the file. file_size throws on a
  // missing file, so the data set must be written before Inject is called.
  const auto size = std::filesystem::file_size(file);
  switch (fault) {
    case Fault::Missing:
      std::filesystem::remove(file);
      break;
    case Fault::OneShort:
      std::filesystem::resize_file(file, size - 1);
      break;
    case Fault::OneLong:
      std::filesystem::resize_file(file, size + 1);
      break;
    case Fault::Directory:
      std::filesystem::remove(file);
      std::filesystem::create_directory(file);
      break;
    // The file stays readable and of the right size, so this fault shows only when it is opened
    // for writing. Root ignores mode bits, so the test needs an ordinary user.
    case Fault::NoWriteBit:
      ::chmod(file.c_str(), 0444);
      break;
  }
}

// A directory in the file's place counts as a missing file, and a byte too few or too many as a
// wrong size. Only the run-time error text ends in CR LF.
std::string Expected(const std::string& file, Fault fault, int& exitCode) {
  switch (fault) {
    case Fault::Missing:
    case Fault::Directory:
      exitCode = 18;
      return file + " is anywhere decomposed in the hardarea ! (KIA)";
    case Fault::OneShort:
    case Fault::OneLong:
      exitCode = 4;
      return file + " is not the original !";
    case Fault::NoWriteBit:
      exitCode = 5;
      return "Runtime error 005 at open of " + file + ".\r\n";
  }
  return "";
}

TEST(StartupFaults, EveryDataFileFaultIsNamedAndChangesNothingOnDisk) {
  const char* files[] = {"preview.gfx", "preview1.sfx", "preview2.sfx", "preview3.sfx"};
  const Fault faults[] = {Fault::Missing, Fault::OneShort, Fault::OneLong, Fault::Directory,
                          Fault::NoWriteBit};
  for (const char* file : files) {
    for (Fault fault : faults) {
      TempDir dir;
      WriteFixtureDataSet();
      Inject(file, fault);
      // Taken after the fault is put in, so that the damage itself does not count as a change.
      const auto before = Snapshot();
      ShowRun run;
      run.until = 5;
      const RunOutcome r = RunShow(run);
      int exitCode = 0;
      const std::string text = Expected(file, fault, exitCode);
      SCOPED_TRACE(std::string(file) + " fault " + std::to_string(static_cast<int>(fault)));
      EXPECT_EQ(r.exitCode, exitCode);
      EXPECT_EQ(r.console, text);
      EXPECT_TRUE(r.started.empty());
      EXPECT_EQ(Snapshot(), before);  // contents, modes and modification times
    }
  }
}

// The faults go in from the last file to the first. Exit code 4 also rules out a separate first
// pass for missing files, which would have ended with 18 on preview3.sfx.
TEST(StartupFaults, TheFirstBadFileInTableOrderIsTheOneNamed) {
  TempDir dir;
  WriteFixtureDataSet();
  Inject("preview3.sfx", Fault::Missing);
  Inject("preview2.sfx", Fault::NoWriteBit);
  Inject("preview1.sfx", Fault::OneLong);
  ShowRun run;
  run.until = 5;
  const RunOutcome r = RunShow(run);
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.console, "preview1.sfx is not the original !");
}

TEST(StartupFaults, ConsoleAndKeyboardFailuresEndCleanly) {
  struct Case {
    const char* what;
    // Keys that are no answer are passed over, so "x7" and a carriage return are used up and the
    // run then fails as empty input does.
    std::string answer;
    bool removeGfx;
    int failWrite;  // console write that fails (29), and every one after it when `later`
    bool later;
    int exitCode;
    // A write that fails leaves no text here. With write 1 failing, the question or the fatal
    // message is lost and the error 029 text follows; with `later` set that text is lost too, and
    // only exit code 29 tells. In the last case 29 replaces the 18 of the missing file.
    std::string console;
  } cases[] = {
      {"no input at all", "", false, 0, false, 100,
       kQuestion + "Runtime error 100 at read of the keyboard.\r\n"},
      {"input ends at the question", "x7\r", false, 0, false, 100,
       kQuestion + "Runtime error 100 at read of the keyboard.\r\n"},
      {"Escape at the question", "q\x1b", false, 0, false, 1, kQuestion + "Senseless abort ! WHY ???"},
      {"the question cannot be written", "y", false, 1, false, 29,
       "Runtime error 029 at write to the console.\r\n"},
      {"nothing can be written", "y", false, 1, true, 29, ""},
      {"the fatal message cannot be written", "y", true, 1, false, 29,
       "Runtime error 029 at write to the console.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFixtureDataSet();
    if (c.removeGfx) std::filesystem::remove("preview.gfx");
    const auto before = Snapshot();
    ShowRun run;
    run.answer = c.answer;
    run.until = 5;
    run.faults.failConsoleWrite = c.failWrite;
    run.faults.failLaterWrites = c.later;
    const RunOutcome r = RunShow(run);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.console, c.console);
    EXPECT_TRUE(r.started.empty());
    EXPECT_EQ(Snapshot(), before);
  }
}

// Mode 0555 on the folder forbids creating or removing files in it, but leaves the modes of the
// files alone. ~TempDir gives the owner all rights back before it deletes the folder.
TEST(ProgramFolder, ReadOnlyFolderStillRunsWithMusic) {
  TempDir dir;
  WriteFixtureDataSet();
  ::chmod(".", 0555);
  const auto before = Snapshot();
  ShowRun run;
  run.escapeAt = {8.0};  // during the title words
  const RunOutcome r = RunShow(run);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, kQuestion + EndScreenText());
  ASSERT_EQ(r.loaded.size(), 1u);
  EXPECT_EQ(r.loaded[0], RestoredModule(1));
  EXPECT_EQ(ContentChanges(before, Snapshot()), std::vector<std::string>{});
}

}  // namespace
