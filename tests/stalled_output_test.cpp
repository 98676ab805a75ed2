// A reader that stops reading must not take the stop signals away: each
// output of each tool, held up by a pipe of the test's own that is full and
// never read, ends at SIGTERM with 143 and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "mod_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::ReadFile;
using testing_support::TempDir;

// What the test allows a stopped program (a second is asked; the rest is for
// a loaded machine) and a stalled one to take before it is called stuck.
constexpr auto kStopLimit = 10s;
constexpr auto kStartLimit = 120s;

// The read end of a named pipe of the test's own, the smallest the system
// allows, that is never read.
class StalledReader {
 public:
  explicit StalledReader(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 && ::fcntl(fd_, F_SETPIPE_SZ, 4096) > 0) {
      // A writer end of the test's own, only to ask whether the pipe is full.
      probe_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
  }
  ~StalledReader() {
    if (fd_ >= 0) ::close(fd_);
    if (probe_ >= 0) ::close(probe_);
  }
  StalledReader(const StalledReader&) = delete;
  StalledReader& operator=(const StalledReader&) = delete;

  bool Ready() const { return fd_ >= 0 && probe_ >= 0; }
  // Until the writer has filled the pipe, and so waits on this reader. The
  // kernel tells of no such moment, so this looks at the pipe's fill.
  bool WaitFull(Child& writer) {
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < end && writer.Running()) {
      // Full as the kernel sees it: no room for a writer.
      pollfd room{probe_, POLLOUT, 0};
      if (::poll(&room, 1, 0) == 0) return true;
      if (writer.Wait(10ms)) return false;  // it ended instead
    }
    return false;
  }

 private:
  int fd_ = -1;
  int probe_ = -1;
};

std::vector<std::string> HiddenIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
  }
  return names;
}

void CopyRealDataSet() {
  for (const char* name : {"preview.gfx", "preview1.sfx", "preview2.sfx", "preview3.sfx"}) {
    fs::copy_file(std::string(PREVIEW_DATA_DIR "/") + name, name);
  }
}

// The capture tool, each output into a stalled pipe in turn: the sound as it
// comes (the main thread's write), a frame (a worker thread's write, where
// stop signals are not taken), and a video's final mux (ffmpeg's write,
// which ignores a polite request while it is blocked).
TEST(StalledOutput, EveryCaptureOutputEndsAtAStopSignal) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* pipe;
    bool needsFfmpeg;
  };
  const Case cases[] = {
      {"sound", {"--answer", "y", "--key", "200:esc", "--audio", "sound.wav"}, "sound.wav", false},
      {"frame",
       {"--answer", "n", "--until", "3", "--frames", "100-110", "--out", "out"},
       "out/frame-000105.png",
       false},
      {"video", {"--answer", "y", "--until", "1", "--video", "show.mkv"}, "show.mkv", true},
  };
  const bool haveFfmpeg = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsFfmpeg && !haveFfmpeg) continue;
    TempDir dir;
    CopyRealDataSet();
    fs::create_directories("out");
    fs::create_directories("tmp");
    StalledReader reader(c.pipe);
    ASSERT_TRUE(reader.Ready());
    std::vector<std::string> argv = {PREVIEW_BIN_DIR "/preview-capture"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Child capture(argv, {"TMPDIR=" + (dir.Path() / "tmp").string()}, "err.txt");
    ASSERT_TRUE(capture.Started());
    ASSERT_TRUE(reader.WaitFull(capture)) << "the pipe was never filled";
    capture.Signal(SIGTERM);
    if (!capture.Wait(kStopLimit)) {
      ADD_FAILURE() << "still running after a stop signal";
      continue;
    }
    EXPECT_EQ(capture.ExitCode(), 143);
    EXPECT_EQ(HiddenIn("."), std::vector<std::string>{});
    EXPECT_EQ(HiddenIn("out"), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty("tmp")) << "the video's temporaries stayed";
    EXPECT_TRUE(fs::is_fifo(c.pipe));
  }
}

// preview-mkdata into a folder where a data file is a pipe nobody reads: it
// waits for a reader, as a shell's redirection does, until a stop signal;
// the old set stays, with no temporary beside it.
TEST(StalledOutput, MkdataWaitingForAReaderEndsAtAStopSignal) {
  TempDir dir;
  fs::create_directories("set");
  testing_support::WriteFile("set/preview.gfx", std::vector<uint8_t>(100, 7));
  ASSERT_EQ(::mkfifo("set/preview1.sfx", 0600), 0);
  // The pipe is opened once the file before it is complete.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, "set", IN_CLOSE_WRITE), 0);
  Child mkdata({PREVIEW_BIN_DIR "/preview-mkdata", "set"}, {}, "err.txt");
  ASSERT_TRUE(mkdata.Started());
  bool written = false;
  const auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (!written && std::chrono::steady_clock::now() < end) {
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    alignas(inotify_event) char buf[4096];
    const ssize_t n = ::read(watch, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->len > 0 && std::string(e->name).rfind(".preview.gfx", 0) == 0) written = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  ::close(watch);
  ASSERT_TRUE(written) << "preview.gfx was never written";
  mkdata.Signal(SIGTERM);
  ASSERT_TRUE(mkdata.Wait(kStopLimit)) << "still waiting after a stop signal";
  EXPECT_EQ(mkdata.ExitCode(), 143);
  EXPECT_EQ(ReadFile("set/preview.gfx"), std::vector<uint8_t>(100, 7));
  EXPECT_TRUE(fs::is_fifo("set/preview1.sfx"));
  EXPECT_EQ(HiddenIn("set"), std::vector<std::string>{});
}

}  // namespace
