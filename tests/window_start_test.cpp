// preview started the ways a desktop starts it: the window's size options,
// the music answered on the command line, and no terminal at all (the
// console in the window, keys from the window).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/presenter.h"
#include "xvfb_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testing_support::HaveProgram;
using testing_support::kDataFiles;
using testing_support::ReadAll;

// ---- Where the picture goes in the window -----------------------------------

TEST(PictureRect, CrispFourThreeByDefaultWholeFactorsWithInteger) {
  struct Case {
    int w, h;
    bool integer;
    SDL_Rect want;
  };
  const Case cases[] = {
      {960, 720, false, {0, 0, 960, 720}},
      {1024, 720, false, {32, 0, 960, 720}},      // wider: borders left and right
      {960, 800, false, {0, 40, 960, 720}},       // taller: borders above and below
      {1600, 1200, true, {0, 0, 1600, 1200}},     // 5 across, 6 down: exactly 4:3
      {960, 720, true, {0, 60, 960, 600}},        // 3 and 3
      {1920, 1080, true, {320, 40, 1280, 1000}},  // 4 across, 5 down
      {640, 480, true, {0, 40, 640, 400}},
      {320, 240, true, {0, 20, 320, 200}},
      {300, 150, true, {50, 0, 200, 150}},  // too small for whole factors: plain 4:3
  };
  for (const Case& c : cases) {
    const SDL_Rect r = host::sdl::PictureRect(c.w, c.h, c.integer);
    EXPECT_TRUE(r.x == c.want.x && r.y == c.want.y && r.w == c.want.w && r.h == c.want.h)
        << c.w << "x" << c.h << (c.integer ? " integer" : "") << ": " << r.x << "," << r.y << " " << r.w
        << "x" << r.h;
    if (c.integer && c.w >= 320 && c.h >= 200) {
      EXPECT_EQ(r.w % 320, 0);
      EXPECT_EQ(r.h % 200, 0);
    }
  }
}

// ---- The program under Xvfb -------------------------------------------------

// One run of preview in dir with these arguments. Its stdin is /dev/null (no
// terminal, as from a desktop menu) or a pipe (a script typing).
class Launched {
 public:
  Launched(const fs::path& dir, const std::string& display, const std::vector<std::string>& args, bool pipeIn)
      : dir_(dir) {
    int in[2] = {-1, -1};
    if (pipeIn && ::pipe(in) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      const int input = pipeIn ? in[0] : ::open("/dev/null", O_RDONLY);
      ::dup2(input, 0);
      if (pipeIn) ::close(in[1]);
      ::dup2(::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      ::dup2(::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      testing_support::CloseInheritedDescriptors();
      ::unsetenv("WAYLAND_DISPLAY");
      ::unsetenv("PREVIEW_TIMING_REPORT");
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::setenv("DISPLAY", display.c_str(), 1);
      // The settings file is the test's own (config/preview/preview.conf), if any.
      ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
      std::vector<char*> argv = {const_cast<char*>("preview")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(PREVIEW_BIN_DIR "/preview", argv.data());
      ::_exit(127);
    }
    if (pipeIn) {
      ::close(in[0]);
      stdin_ = in[1];
    }
  }
  ~Launched() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0) ::close(stdin_);
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  std::optional<int> WaitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
        break;
      }
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
    return status_;
  }
  std::string Out() const { return ReadAll(dir_ / "out.txt"); }
  std::string Err() const { return ReadAll(dir_ / "err.txt"); }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::optional<int> status_;
};

struct Screen {
  size_t lit = 0;     // pixels not black
  size_t colour = 0;  // pixels not grey (the text screen is grey on black)
};

class WindowStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/preview-start-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    for (const char* name : kDataFiles) {
      const fs::path src = fs::path(PREVIEW_DATA_DIR) / name;
      if (!fs::exists(src)) GTEST_SKIP() << "no data set at " << PREVIEW_DATA_DIR;
      fs::copy_file(src, dir_ / name);
    }
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("import")) {
      GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
    }
    x_.emplace();
    if (x_->Display().empty()) GTEST_SKIP() << "Xvfb did not start";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Shell(const std::string& args) const {
    const std::string cmd = "DISPLAY=" + x_->Display() + " " + args + " 2>/dev/null";
    std::string out;
    if (FILE* f = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      ::pclose(f);
    }
    return out;
  }
  std::string WindowId() const {
    const std::string id = Shell("xdotool search --onlyvisible --name 'VORKANT preview'");
    return id.substr(0, id.find('\n'));
  }
  bool WaitForWindow(std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (!WindowId().empty()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // The window's size as the X server has it, "WxH".
  std::string WindowSize() const {
    const std::string geometry = Shell("xdotool getwindowgeometry " + WindowId());
    const size_t at = geometry.find("Geometry: ");
    return at == std::string::npos ? "" : geometry.substr(at + 10, geometry.find('\n', at) - at - 10);
  }
  void Key(const std::string& key) const { Shell("xdotool key --window " + WindowId() + " " + key); }
  Screen Look() const {
    const std::string rgb = Shell("import -window root -depth 8 rgb:-");
    Screen s;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
      const auto r = static_cast<uint8_t>(rgb[i]), g = static_cast<uint8_t>(rgb[i + 1]),
                 b = static_cast<uint8_t>(rgb[i + 2]);
      s.lit += (r | g | b) != 0;
      s.colour += r != g || g != b;
    }
    return s;
  }
  // Waits until the screen shows what pred wants.
  template <typename Pred>
  bool WaitForScreen(Pred pred, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (pred(Look())) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  fs::path dir_;
  std::optional<testing_support::Xvfb> x_;
};

TEST_F(WindowStartTest, WindowOptionsSetTheWindowsSize) {
  struct Case {
    std::vector<std::string> args;
    const char* config;  // the settings file, if any
    const char* size;
  };
  const Case cases[] = {
      {{"--no-music"}, nullptr, "960x720"},
      {{"--no-music", "--scale", "2"}, nullptr, "640x480"},
      {{"--no-music", "--window=800x600", "--integer"}, nullptr, "800x600"},
      {{}, "music = no\nscale = 2\n", "640x480"},
      {{"--window", "800x600"}, "music = no\nscale = 2\n", "800x600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config ? c.config : c.args.back());
    fs::remove_all(dir_ / "config");
    if (c.config) {
      fs::create_directories(dir_ / "config/preview");
      std::ofstream(dir_ / "config/preview/preview.conf") << c.config;
    }
    Launched r(dir_, x_->Display(), c.args, true);
    ASSERT_TRUE(WaitForWindow(30s)) << r.Err();
    EXPECT_EQ(WindowSize(), c.size);
    r.Signal(SIGTERM);
    EXPECT_EQ(r.WaitExit(10s), 128 + SIGTERM);
    // The question is still asked; the answer given ahead is taken as a key
    // typed there, which is not echoed.
    EXPECT_NE(r.Out().find("DO YOU WANNA HEAR SB-MUSIC (Y/N) ?"), std::string::npos) << r.Out();
    EXPECT_EQ(r.Out().find("(Y/N) ?N"), std::string::npos) << r.Out();
  }
}

TEST_F(WindowStartTest, MusicAnsweredAheadStillRunsTheChecksFirst) {
  fs::remove(dir_ / "preview2.sfx");
  Launched r(dir_, x_->Display(), {"--music"}, true);
  EXPECT_EQ(r.WaitExit(10s), 18);
  EXPECT_NE(r.Out().find("preview2.sfx"), std::string::npos) << r.Out();
  EXPECT_EQ(r.Out().find("SB-MUSIC"), std::string::npos) << "the question came before the checks";
}

TEST_F(WindowStartTest, WithoutATerminalTheConsoleIsInTheWindowAndTheEndScreenWaitsForAKey) {
  Launched r(dir_, x_->Display(), {}, false);
  ASSERT_TRUE(WaitForWindow(30s)) << r.Err();
  // The question, grey on black.
  ASSERT_TRUE(WaitForScreen([](const Screen& s) { return s.lit > 1000 && s.colour == 0; }, 10s))
      << "no question in the window";
  const size_t questionLit = Look().lit;
  EXPECT_FALSE(r.WaitExit(300ms).has_value()) << "the end of stdin ended the question: " << r.Out();
  Key("n");
  // The show, in colour, then Escape once the title words are on.
  ASSERT_TRUE(WaitForScreen([](const Screen& s) { return s.colour > 10000; }, 10s))
      << "the show did not start";
  std::this_thread::sleep_for(8s);
  Key("Escape");
  // The end screen: grey text again, much more of it than the question.
  ASSERT_TRUE(WaitForScreen([&](const Screen& s) { return s.colour == 0 && s.lit > 4 * questionLit; }, 20s))
      << "no end screen in the window";
  EXPECT_FALSE(r.WaitExit(1500ms).has_value()) << "the end screen did not wait for a key";
  EXPECT_FALSE(WindowId().empty());
  Key("space");
  EXPECT_EQ(r.WaitExit(5s), 0);
  EXPECT_NE(r.Out().find("thanks you for watching"), std::string::npos) << r.Out();
}

TEST_F(WindowStartTest, WithoutATerminalNoDataSetIsSaidInTheWindow) {
  for (const char* name : kDataFiles) fs::remove(dir_ / name);
  Launched r(dir_, x_->Display(), {"--data", "nowhere"}, false);
  ASSERT_TRUE(WaitForWindow(30s)) << r.Err();
  ASSERT_TRUE(WaitForScreen([](const Screen& s) { return s.lit > 1000 && s.colour == 0; }, 10s))
      << "no message in the window";
  EXPECT_FALSE(r.WaitExit(500ms).has_value()) << "the message did not wait for a key";
  Key("Escape");
  EXPECT_EQ(r.WaitExit(5s), 18);
  EXPECT_NE(r.Err().find("no data set in nowhere"), std::string::npos) << r.Err();
}

TEST_F(WindowStartTest, WithoutATerminalClosingTheWindowAtTheQuestionEndsAtOnce) {
  Launched r(dir_, x_->Display(), {}, false);
  ASSERT_TRUE(WaitForWindow(30s)) << r.Err();
  r.Signal(SIGTERM);
  EXPECT_EQ(r.WaitExit(5s), 128 + SIGTERM);
}

}  // namespace
