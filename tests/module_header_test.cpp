/*
 * Checks how a module's header is put in place for loading and taken out again, by running
 * RestoreModuleHeader against a virtual host. The fixture writes a music data set, installs a host
 * that snapshots the module file at each MusicStart, and turns music on. The tests then compare
 * three states of the file: before the call, as the player saw it, and after the call. They also
 * follow the clock, the recorded sound and the run-time errors. A last test plays the whole show
 * with module 2 corrupt.
 */
#include "music/module_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

#include "driver/demo.h"
#include "host/virtual/virtual_host.h"
#include "mod_fixture.h"
#include "music/player.h"
#include "platform/clock.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

// Records what each module file held at the moment the player was asked to
// load it.
class WatchingHost : public host::VirtualHost {
 public:
  using host::VirtualHost::VirtualHost;
  int MusicStart(const std::string& path, unsigned rate) override {
    // Read before the base class loads the module: by the time RestoreModuleHeader returns, the
    // header is blanked again and can no longer be seen in the file.
    seenAtStart.push_back(ReadFile(path));
    rates.push_back(rate);
    clockAtStart.push_back(ReadTimeOfDay());
    // The status goes back unchanged, so the code under test behaves as it would with the plain
    // virtual host.
    const int rc = host::VirtualHost::MusicStart(path, rate);
    results.push_back(rc);
    return rc;
  }
  std::vector<std::vector<uint8_t>> seenAtStart;
  std::vector<unsigned> rates;
  std::vector<TimeOfDay> clockAtStart;
  std::vector<int> results;
};

class ModuleHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mod_fixture::WriteMusicDataSet();
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    o.recordAudio = true;
    vh_ = std::make_unique<WatchingHost>(o);
    hostScope_.emplace(*vh_);
    ResetVga();
    ClockInit();
    MusicEnabled = true;
  }
  void TearDown() override {
    // Runs while the host is still installed; the members are destroyed only after TearDown.
    StopMusic();
    MusicEnabled = false;
  }
  // Declared first, so the folder exists before SetUp writes into it and outlasts the host.
  TempDir dir_;
  std::unique_ptr<WatchingHost> vh_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
};

TEST_F(ModuleHeaderTest, HeaderIsInPlaceOnlyWhileThePlayerLoads) {
  const std::vector<uint8_t> gfx = ReadFile("preview.gfx");
  struct Case {
    int32_t offset;
    const char* name;
    size_t size;
  };
  const Case cases[] = {{layout::kModule1Header, "preview1.sfx", 88713},
                        {layout::kModule2Header, "preview2.sfx", 163985},
                        {layout::kModule3Header, "preview3.sfx", 89105}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = ReadFile(c.name);
    // Emptied for each case, so that entry 0 belongs to the module now being loaded.
    vh_->seenAtStart.clear();
    vh_->results.clear();
    StopMusic();  // a module still playing would refuse the next (status 2)
    RestoreModuleHeader(c.offset, c.name, false);
    ASSERT_EQ(vh_->seenAtStart.size(), 1u) << c.name;
    const std::vector<uint8_t>& loaded = vh_->seenAtStart[0];
    // Has to stop the test on a mismatch, because the comparisons below step 1083 bytes into the
    // data.
    ASSERT_EQ(loaded.size(), c.size);
    // Bytes 0 to 1082 come from preview.gfx at the module's offset. Byte 1083, the last letter of
    // the "M.K." tag, is the module file's own and falls under the next check.
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.begin() + 1083, gfx.begin() + c.offset)) << c.name;
    EXPECT_TRUE(std::equal(loaded.begin() + 1083, loaded.end(), before.begin() + 1083)) << c.name;
    EXPECT_EQ(vh_->results[0], 0) << c.name;  // a valid module once restored
    EXPECT_EQ(vh_->rates[0], 8000u);
    EXPECT_EQ(ReadFile(c.name), before) << c.name << " is blank again, byte 1083 untouched";
  }
  // The last one plays: a few seconds of sound.
  vh_->SleepUntil(3'000'000'000);
  const std::vector<int16_t>& audio = vh_->Soundtrack();
  EXPECT_GT(mod_fixture::Rms(audio, 100, audio.size()), 3000.0);
}

TEST_F(ModuleHeaderTest, IntroResetsTheClockJustBeforeTheStart) {
  // Moves time on first, so that a zero clock at the start can only come from the reset.
  vh_->SleepUntil(5'000'000'000);
  RestoreModuleHeader(layout::kModule1Header, layout::kModule1Name, true);
  ASSERT_EQ(vh_->clockAtStart.size(), 1u);
  const TimeOfDay t = vh_->clockAtStart[0];
  EXPECT_EQ(t.hours + t.minutes + t.seconds + t.hundredths, 0);
  EXPECT_EQ(ClockStart.hours, 12);  // what the reset recorded
  RestoreModuleHeader(layout::kModule2Header, layout::kModule2Name, false);
  EXPECT_EQ(ClockStart.hours, 12);
}

TEST_F(ModuleHeaderTest, FileIsBlankedEvenWhenTheModuleDoesNotLoad) {
  mod_fixture::WriteMusicDataSet(/*corruptModule2=*/true);
  // Read after the corrupt set is written, so it holds the blank header and the damage that must
  // both survive the call.
  const std::vector<uint8_t> before = ReadFile("preview2.sfx");
  RestoreModuleHeader(layout::kModule2Header, layout::kModule2Name, false);
  ASSERT_EQ(vh_->results.size(), 1u);
  EXPECT_NE(vh_->results[0], 0);
  EXPECT_EQ(ReadFile("preview2.sfx"), before);
  vh_->SleepUntil(1'000'000'000);
  // Samples 0 to 7999 are the one second slept at 8000 Hz; silence is exact, hence no tolerance.
  EXPECT_EQ(mod_fixture::Rms(vh_->Soundtrack(), 0, 8000), 0.0);
}

TEST_F(ModuleHeaderTest, MusicOffTouchesNoFile) {
  MusicEnabled = false;
  // A read-only module file would fail any open for reading and writing.
  ::chmod("preview2.sfx", 0444);
  const std::vector<uint8_t> before = ReadFile("preview2.sfx");
  RestoreModuleHeader(layout::kModule2Header, layout::kModule2Name, false);
  EXPECT_TRUE(vh_->seenAtStart.empty());
  EXPECT_EQ(ReadFile("preview2.sfx"), before);
}

TEST_F(ModuleHeaderTest, FailedFileOperationIsARunTimeError) {
  struct Case {
    const char* module;
    int32_t offset;
    int code;
    void (*spoil)();
  };
  // Each entry damages one file and names the exit code expected: 2 for a missing file, 5 for a
  // module that can't be opened for writing, 100 for a preview.gfx that ends before module 3's
  // header does. The code 5 case relies on file modes, which don't bind root.
  const Case cases[] = {
      {"preview1.sfx", layout::kModule1Header, 2, [] { std::remove("preview1.sfx"); }},
      {"preview1.sfx", layout::kModule1Header, 5, [] { ::chmod("preview1.sfx", 0444); }},
      {"preview1.sfx", layout::kModule1Header, 2, [] { std::remove("preview.gfx"); }},
      {"preview3.sfx", layout::kModule3Header, 100,
       [] { testing_support::WriteFile("preview.gfx", std::vector<uint8_t>(120000, 0)); }},
  };
  for (const Case& c : cases) {
    // Written anew because the case before may have removed or replaced a file. The mode is put
    // back to 0644 after each case so that this write can succeed.
    mod_fixture::WriteMusicDataSet();
    ::chmod(c.module, 0644);
    c.spoil();
    try {
      RestoreModuleHeader(c.offset, c.module, false);
      ADD_FAILURE() << "no error for " << c.code;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, c.code);
    }
    ::chmod(c.module, 0644);
  }
  // The console pads the code to three digits, so 5 shows as 005.
  EXPECT_NE(vh_->Console().find("Runtime error 005 at "), std::string::npos);
  EXPECT_TRUE(vh_->seenAtStart.empty());  // never got as far as the player
}

// The whole show with music on: a module that fails to load leaves its part
// silent and everything else as it was.
TEST(ModuleHeaderRun, CorruptModuleGivesASilentPartOfACompleteRun) {
  TempDir dir;
  mod_fixture::WriteMusicDataSet(/*corruptModule2=*/true);
  const std::vector<uint8_t> files[] = {ReadFile("preview.gfx"), ReadFile("preview1.sfx"),
                                        ReadFile("preview2.sfx"), ReadFile("preview3.sfx")};
  host::VirtualHostOptions o;
  o.consoleToStdout = false;
  o.answer = "y";
  o.recordAudio = true;
  // Escape at 190 s ends the run, since the credits repeat until a key comes.
  o.windowKeys = {testing_support::WindowKey(190.0, 27, 1)};
  WatchingHost vh(o);
  const host::ScopedHost hostScope(vh);
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(vh.results.size(), 3u);
  EXPECT_EQ(vh.results[0], 0);
  EXPECT_NE(vh.results[1], 0);
  EXPECT_EQ(vh.results[2], 0);
  EXPECT_NE(vh.Console().find("thanks you for watching"), std::string::npos);
  EXPECT_EQ(ReadFile("preview.gfx"), files[0]);
  EXPECT_EQ(ReadFile("preview1.sfx"), files[1]);
  EXPECT_EQ(ReadFile("preview2.sfx"), files[2]);
  EXPECT_EQ(ReadFile("preview3.sfx"), files[3]);
  // Sound from the intro's module and from the credits' module, none between.
  const auto& marks = vh.PartMarks();
  // Turns a part's start into a sample index: 2.5 s gives 2,500,000,000 * 8000 / 1,000,000,000 =
  // 20000. An unknown part gives 0, which the two assertions on wave and credits catch.
  auto at = [&](const std::string& part) {
    for (const auto& m : marks) {
      if (m.first == part) return static_cast<size_t>(m.second * 8000 / host::kNsPerSecond);
    }
    return size_t{0};
  };
  const std::vector<int16_t>& audio = vh.Soundtrack();
  const size_t wave = at("dot-picture wave"), credits = at("burning credits");
  ASSERT_GT(wave, 0u);
  ASSERT_GT(credits, wave);
  EXPECT_GT(mod_fixture::Rms(audio, 8000, 16000), 1000.0);
  EXPECT_EQ(mod_fixture::Rms(audio, wave, credits), 0.0);
  // Skips the credits' first second and measures the next.
  EXPECT_GT(mod_fixture::Rms(audio, credits + 8000, credits + 16000), 100.0);
}

}  // namespace
