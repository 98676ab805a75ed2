// Two runs with music in one folder: each restores a module header, loads the
// module and blanks the header again. The module file's lock makes the other
// run wait for that window instead of blanking the header under the load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "fault_support.h"

namespace {

using namespace faults;
using testing_support::TempDir;

// Whether this process holds the module file open the way the run's lock
// opens it (read-only, non-blocking): the run is then waiting on the lock, or
// holds it. The other run's own descriptor blocks.
bool RunIsAtTheLock(const char* module) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path want = fs::absolute(module, ec);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    if (fs::read_symlink(entry.path(), ec) != want || ec) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key;
    int flags = 0;
    while (info >> key && key != "flags:") info.ignore(256, '\n');
    if (info >> std::oct >> flags && (flags & O_NONBLOCK) && (flags & O_ACCMODE) == O_RDONLY) return true;
  }
  return false;
}

// The other run, inside its header window.
class OtherRun {
 public:
  OtherRun(const OtherRun&) = delete;
  OtherRun& operator=(const OtherRun&) = delete;
  explicit OtherRun(const char* module) : fd_(::open(module, O_RDONLY | O_CLOEXEC)) {
    if (fd_ >= 0) locked_ = ::flock(fd_, LOCK_EX) == 0;
  }
  ~OtherRun() { Leave(); }
  bool Locked() const { return locked_; }
  void Leave() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

TEST(TwoRuns, ARunWaitsWhileAnotherHasTheModuleFile) {
  TempDir dir;
  WriteFixtureDataSet();
  OtherRun other(ModuleName(1));
  ASSERT_TRUE(other.Locked());
  std::atomic<bool> otherInside{true};
  std::atomic<bool> loadedMeanwhile{false};
  ShowRun run;
  run.until = 3;
  run.faults.whileLoading = [&](const std::string&) {
    if (otherInside) loadedMeanwhile = true;
  };
  RunOutcome r;
  std::thread ours([&] { r = RunShow(run); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!RunIsAtTheLock(ModuleName(1)) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(RunIsAtTheLock(ModuleName(1))) << "the run never came to the module's lock";
  EXPECT_EQ(ReadFile(ModuleName(1)), BlankModule(1)) << "the header went in under the other run";
  otherInside = false;
  other.Leave();
  ours.join();
  EXPECT_FALSE(loadedMeanwhile);
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_EQ(r.loaded.size(), 1u);
  EXPECT_EQ(r.loaded[0], RestoredModule(1));
  EXPECT_EQ(ReadFile(ModuleName(1)), BlankModule(1));
}

TEST(TwoRuns, AModuleFileHeldTooLongEndsTheRunWithItsOwnCode) {
  TempDir dir;
  WriteFixtureDataSet();
  OtherRun other(ModuleName(1));
  ASSERT_TRUE(other.Locked());
  ShowRun run;
  run.until = 10;
  run.moduleLockWaitMs = 300;
  const auto start = std::chrono::steady_clock::now();
  const RunOutcome r = RunShow(run);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitCode, 75);
  EXPECT_NE(r.console.find("preview1.sfx stays locked by another run of the program.\r\n"), std::string::npos)
      << r.console;
  EXPECT_TRUE(r.started.empty());
  EXPECT_TRUE(r.textMode);
  EXPECT_GE(waited, 0.3);  // the whole wait, not for ever
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(ReadFile(ModuleName(m)), BlankModule(m)) << ModuleName(m);
}

}  // namespace
