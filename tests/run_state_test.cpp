// A run starts from nothing: whatever the run before it in the same process
// left in the run's state (a module still marked playing, the show begun,
// the shared globals set), the next run does not see it.
#include "runtime/run_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/demo.h"
#include "host/virtual/virtual_host.h"
#include "runtime/errors.h"
#include "runtime/globals.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct CountingHost : host::VirtualHost {
  using host::VirtualHost::VirtualHost;
  int MusicStart(const std::string& path, unsigned rate) override {
    ++starts;
    return VirtualHost::MusicStart(path, rate);
  }
  int starts = 0;
};

TEST(RunState, ANewRunForgetsWhatTheRunBeforeLeft) {
  testing_support::TempDir dir;
  for (const auto& e : fs::directory_iterator(PREVIEW_DATA_DIR)) fs::copy_file(e.path(), e.path().filename());
  // A run cut short in the middle of a module.
  ThisRun.MusicPlaying = true;
  ThisRun.MusicStatus = 2;
  ThisRun.ShowBegun = true;
  ThisRun.InFailure = true;
  MusicEnabled = true;
  LastKey = 27;
  TransitionStep = 99;

  host::VirtualHostOptions o;
  o.consoleToStdout = false;
  o.answer = "y";
  o.until = 10ull * host::kNsPerSecond;  // into the title words
  CountingHost h(o);
  const host::ScopedHost hostScope(h);
  RunProgram();
  // Module 1 started (not "already playing"), and the end put the machine
  // back once, as a run of its own does.
  EXPECT_EQ(h.starts, 1);
  EXPECT_EQ(ThisRun.MusicStatus, 0);
  EXPECT_FALSE(ThisRun.MusicPlaying);
  EXPECT_FALSE(ThisRun.ShowBegun);
  EXPECT_EQ(TransitionStep, 0);
  EXPECT_EQ(LastKey, 'y');
}

}  // namespace
