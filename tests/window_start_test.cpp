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
using testing_support::Preview;
using testing_support::ReadAll;
using Screen = testing_support::ShowWindow::Screen;

// ---- Where the picture goes in the window -----------------------------------

TEST(PictureRect, CrispFourThreeByDefaultWholeFactorsWithInteger) {
  struct Case {
    int w, h;
    bool integer;
    SDL_Rect want;
  };
  // With integer set, the factors are chosen for shape and not for size alone. 1920x1080 has room
  // for 6 across and 5 down, but 4 across gives 1280x1000, which is closer to 4:3 than 1600x1000
  // or 1920x1000. The rest is split evenly: (1920 - 1280) / 2 = 320 and (1080 - 1000) / 2 = 40.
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
    // Below 320x200 no whole factor fits, so 300x150 is excused from this check.
    if (c.integer && c.w >= 320 && c.h >= 200) {
      EXPECT_EQ(r.w % 320, 0);
      EXPECT_EQ(r.h % 200, 0);
    }
  }
}

// ---- The program under Xvfb -------------------------------------------------

class WindowStartTest : public ::testing::Test {
 protected:
  // Builds a private directory with the data files, then starts an X server. A skip leaves this
  // function at once, but TearDown still runs and removes the directory.
  void SetUp() override {
    char tmpl[] = "/tmp/preview-start-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    // The files are copied because some tests delete from the set.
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

  // One run with these arguments, its stdin a pipe (a script typing) or
  // /dev/null (no terminal, as from a desktop menu).
  Preview Launch(const std::vector<std::string>& args, bool pipeIn) const {
    return Preview(dir_, x_->Display(),
                   testing_support::Launch().Args(args).Env({"SDL_AUDIODRIVER=dummy"}).NoInput(!pipeIn));
  }
  testing_support::ShowWindow Window() const { return testing_support::ShowWindow(x_->Display()); }
  std::string WindowId() const {
    const unsigned long id = Window().Id();
    return id == 0 ? "" : std::to_string(id);
  }
  bool WaitForWindow(std::chrono::milliseconds limit) const { return Window().WaitShown(limit); }
  // The window's size as the X server has it, "WxH".
  std::string WindowSize() const {
    const std::string geometry = Window().Run("xdotool getwindowgeometry " + WindowId());
    const size_t at = geometry.find("Geometry: ");
    return at == std::string::npos ? "" : geometry.substr(at + 10, geometry.find('\n', at) - at - 10);
  }
  void Key(const std::string& key) const { Window().Run("xdotool key --window " + WindowId() + " " + key); }
  Screen Look() const { return Window().Look(); }
  template <typename Pred>
  bool WaitForScreen(Pred pred, std::chrono::milliseconds limit) const {
    return Window().WaitForScreen(pred, limit);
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
    Preview r = Launch(c.args, true);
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
  Preview r = Launch({"--music"}, true);
  EXPECT_EQ(r.WaitExit(10s), 18);
  EXPECT_NE(r.Out().find("preview2.sfx"), std::string::npos) << r.Out();
  EXPECT_EQ(r.Out().find("SB-MUSIC"), std::string::npos) << "the question came before the checks";
}

TEST_F(WindowStartTest, WithoutATerminalTheConsoleIsInTheWindowAndTheEndScreenWaitsForAKey) {
  // Escape counts from the title words on: the show runs ahead to them unseen.
  Preview r = Launch({"--start", "title"}, false);
  ASSERT_TRUE(WaitForWindow(30s)) << r.Err();
  // The question, grey on black.
  ASSERT_TRUE(WaitForScreen([](const Screen& s) { return s.lit > 1000 && s.colour == 0; }, 10s))
      << "no question in the window";
  const size_t questionLit = Look().lit;
  EXPECT_FALSE(r.WaitExit(300ms).has_value()) << "the end of stdin ended the question: " << r.Out();
  Key("n");
  // The show, in colour, then Escape.
  ASSERT_TRUE(WaitForScreen([](const Screen& s) { return s.colour > 10000; }, 10s))
      << "the show did not start";
  ASSERT_TRUE(r.WaitForPart("title words", 30s)) << r.Err();
  Key("Escape");
  // The end screen: grey text again, much more of it than the question.
  ASSERT_TRUE(WaitForScreen([&](const Screen& s) { return s.colour == 0 && s.lit > 4 * questionLit; }, 20s))
      << "no end screen in the window";
  EXPECT_FALSE(r.WaitExit(1500ms).has_value()) << "the end screen did not wait for a key";
  EXPECT_FALSE(WindowId().empty());
  // A loaded server may drop a synthetic key: press until the program ends.
  std::optional<int> rc;
  for (int tries = 0; tries < 20 && !rc; ++tries) {
    Key("space");
    rc = r.WaitExit(500ms);
  }
  EXPECT_EQ(rc, 0);
  EXPECT_NE(r.Out().find("thanks you for watching"), std::string::npos) << r.Out();
}

TEST_F(WindowStartTest, WithoutATerminalNoDataSetIsSaidInTheWindow) {
  for (const char* name : kDataFiles) fs::remove(dir_ / name);
  Preview r = Launch({"--data", "nowhere"}, false);
  ASSERT_TRUE(WaitForWindow(30s)) << r.Err();
  ASSERT_TRUE(WaitForScreen([](const Screen& s) { return s.lit > 1000 && s.colour == 0; }, 10s))
      << "no message in the window";
  EXPECT_FALSE(r.WaitExit(500ms).has_value()) << "the message did not wait for a key";
  Key("Escape");
  EXPECT_EQ(r.WaitExit(5s), 18);
  EXPECT_NE(r.Err().find("no data set in nowhere"), std::string::npos) << r.Err();
}

TEST_F(WindowStartTest, WithoutATerminalClosingTheWindowAtTheQuestionEndsAtOnce) {
  Preview r = Launch({}, false);
  ASSERT_TRUE(WaitForWindow(30s)) << r.Err();
  r.Signal(SIGTERM);
  EXPECT_EQ(r.WaitExit(5s), 128 + SIGTERM);
}

}  // namespace
