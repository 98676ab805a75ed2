// The real `preview` program end to end: a window on a private Xvfb server,
// keys pressed with xdotool, answers typed through a pipe or a pseudo-terminal,
// and signals at awkward moments.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/open_display.h"
#include "host/sdl/terminal.h"
#include "host/sharp_scale.h"
#include "xvfb_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testing_support::AskWindowToClose;
using testing_support::DestroyWindowFromOutside;
using testing_support::HaveProgram;
using testing_support::kDataFiles;
using testing_support::Launch;
using testing_support::Preview;
using testing_support::ReadAll;
using testing_support::Streams;
using testing_support::Xvfb;

// The mode a new terminal has, which the program must leave behind.
struct termios NormalTerminalMode() {
  struct termios mode {};
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &mode);
    ::close(master);
    ::close(slave);
  }
  return mode;
}

bool InShowMode(int terminal) {
  struct termios mode {};
  return ::tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == 0;
}

// Waits until the program has put the terminal in its raw mode again.
bool BackInShowMode(int terminal) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!InShowMode(terminal)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A shell that reads the terminal in this mode gets end of input at once,
// and dash then ends.
bool ReadsReturnAtOnce(int terminal) {
  struct termios mode {};
  return ::tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON) == 0 && mode.c_cc[VMIN] == 0;
}

void ExpectNormalMode(int terminal) {
  const struct termios normal = NormalTerminalMode();
  struct termios mode {};
  ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
  EXPECT_EQ(mode.c_lflag, normal.c_lflag);
  EXPECT_EQ(mode.c_iflag, normal.c_iflag);
  for (int cc : {VINTR, VQUIT, VSUSP, VMIN, VTIME})
    EXPECT_EQ(mode.c_cc[cc], normal.c_cc[cc]) << "c_cc " << cc;
}

// Bytes typed on the terminal that nobody read: the shell would get them.
int UnreadInput(int terminal) {
  struct termios mode {};
  if (::tcgetattr(terminal, &mode) != 0) return -1;
  // In line mode only whole lines count; make every byte count.
  mode.c_lflag &= static_cast<tcflag_t>(~ICANON);
  ::tcsetattr(terminal, TCSANOW, &mode);
  int n = -1;
  if (::ioctl(terminal, FIONREAD, &n) != 0) return -1;
  return n;
}

class RealHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/preview-real-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    for (const char* name : kDataFiles) {
      const fs::path src = fs::path(PREVIEW_DATA_DIR) / name;
      if (!fs::exists(src)) GTEST_SKIP() << "no data set at " << PREVIEW_DATA_DIR;
      fs::copy_file(src, dir_ / name);
      original_.push_back(ReadAll(src));
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Starts an X server, or skips the test where there is none to start.
  bool StartX(const std::vector<std::string>& screens = {"1024x768x24"}) {
    if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) return false;
    x_.emplace(screens);
    return !x_->Display().empty();
  }
  const std::string& Display() const { return x_->Display(); }
  void KillX() { x_->Kill(); }

  // Runs an X client against the test's display; true when it succeeded.
  bool X(const std::string& args) const {
    const std::string cmd = "DISPLAY=" + Display() + " " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

  // The show's window, 0 when there is none.
  unsigned long WindowId() const {
    const std::string cmd =
        "DISPLAY=" + Display() + " xdotool search --onlyvisible --name 'VORKANT preview' 2>/dev/null";
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return 0;
    unsigned long id = 0;
    if (std::fscanf(f, "%lu", &id) != 1) id = 0;
    ::pclose(f);
    return id;
  }

  bool WaitForWindow(std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (X("xdotool search --onlyvisible --name 'VORKANT preview'")) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The intro picture is in the window: module 1 is playing by then, its
  // header blank on disk again.
  bool WaitForIntroPicture(Preview& p) const {
    if (!p.WaitForPart("intro", 30s)) return false;
    if (!HaveProgram("import")) return WaitForWindow(30s);
    return testing_support::ShowWindow(Display()).WaitForScreen(
        [](const testing_support::ShowWindow::Screen& s) { return s.lit > 10000; }, 30s);
  }

  void ExpectDataUntouched() const {
    for (size_t i = 0; i < original_.size(); ++i) {
      EXPECT_TRUE(ReadAll(dir_ / kDataFiles[i]) == original_[i]) << kDataFiles[i] << " changed on disk";
    }
  }

  fs::path dir_;
  std::vector<std::string> original_;
  std::optional<Xvfb> x_;
};

// ---- The window's scaler -----------------------------------------------------

std::vector<uint32_t> BlackWithOnePixel(int x, int y) {
  std::vector<uint32_t> src(320 * 200, 0);
  src[static_cast<size_t>(y) * 320 + static_cast<size_t>(x)] = 0xFFFFFF;
  return src;
}

struct Footprint {
  uint64_t light = 0;  // sum of the blue channel over the output
  int lit = 0;         // output pixels not black
  int full = 0;        // output pixels fully white
};

Footprint FootprintOf(int width, int height, int x, int y) {
  host::SharpScaler s;
  s.Fit(width, height);
  const std::vector<uint32_t> src = BlackWithOnePixel(x, y);
  std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) + 7, 0xDEADBEEF);
  s.Scale(src.data(), out.data(), static_cast<size_t>(width));
  Footprint f;
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
    f.light += out[i] & 0xFF;
    f.lit += out[i] != 0;
    f.full += out[i] == 0xFFFFFF;
  }
  EXPECT_EQ(out.back(), 0xDEADBEEFu) << "wrote past the output";
  return f;
}

TEST(SharpScaler, WholeFactorsRepeatPixelsWithoutMixing) {
  std::vector<uint32_t> src(320 * 200);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  for (auto [kx, ky] :
       {std::pair{3, 4}, std::pair{2, 2}, std::pair{4, 3}, std::pair{5, 5}, std::pair{1, 1}}) {
    SCOPED_TRACE(testing::Message() << kx << "x" << ky);
    const int w = 320 * kx, h = 200 * ky;
    host::SharpScaler s;
    s.Fit(w, h);
    std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    s.Scale(src.data(), out.data(), static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)],
                  src[static_cast<size_t>(y / ky) * 320 + static_cast<size_t>(x / kx)])
            << x << "," << y;
      }
    }
  }
}

TEST(SharpScaler, EveryPixelComesOutTheSameSizeAndSharp) {
  // 4:3 sizes where a VGA pixel covers a fractional number of output pixels.
  for (auto [w, h] : {std::pair{960, 720}, std::pair{746, 560}, std::pair{1280, 960}, std::pair{400, 300}}) {
    const double area = (static_cast<double>(w) / 320.0) * (static_cast<double>(h) / 200.0);
    for (auto [x, y] :
         {std::pair{0, 0}, std::pair{1, 1}, std::pair{157, 99}, std::pair{318, 7}, std::pair{319, 199}}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " pixel " << x << "," << y);
      const Footprint f = FootprintOf(w, h, x, y);
      // The light it gives is its area, wherever it sits: no pixel looks
      // wider or taller than its neighbours.
      EXPECT_NEAR(static_cast<double>(f.light) / 255.0, area, 0.05 * area + 0.1);
      // Mixing only at its edges: one extra row and column at most.
      EXPECT_LE(f.lit, static_cast<int>((std::ceil(w / 320.0) + 1) * (std::ceil(h / 200.0) + 1)));
      EXPECT_GE(f.full, static_cast<int>(std::floor(w / 320.0 - 1) * std::floor(h / 200.0 - 1)));
    }
  }
}

// The window redraws only the pixels made from the changed columns of each
// changed source row: that must leave exactly the picture a full scale of the
// new frame gives, and the rectangles it reports must hold every output
// pixel that differs.
TEST(SharpScaler, ScalingOnlyChangedColumnsGivesTheFullPicture) {
  std::vector<uint32_t> before(320 * 200), after;
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  after = before;
  using Range = host::SharpScaler::ColumnRange;
  Range changed[200] = {};
  const struct {
    int row, from, to;
  } edits[] = {{0, 0, 320}, {57, 10, 11}, {58, 200, 260}, {120, 0, 1}, {150, 319, 320}, {199, 100, 101}};
  for (const auto& e : edits) {
    changed[e.row] = Range{e.from, e.to};
    for (int x = e.from; x < e.to; ++x)
      after[static_cast<size_t>(e.row) * 320 + static_cast<size_t>(x)] ^= 0x808080;
  }
  for (auto [w, h] : {std::pair{960, 720}, std::pair{1440, 1080}, std::pair{640, 480}, std::pair{746, 560},
                      std::pair{100, 60}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    host::SharpScaler s;
    s.Fit(w, h);
    const size_t pitch = static_cast<size_t>(w) + 5;  // rows of a surface can be wider than the picture
    std::vector<uint32_t> old(pitch * static_cast<size_t>(h), 0x123456), full = old;
    s.Scale(before.data(), old.data(), pitch);
    s.Scale(after.data(), full.data(), pitch);
    std::vector<uint32_t> partial = old;
    std::vector<host::SharpScaler::RowSpan> written;
    s.ScaleChanged(after.data(), changed, partial.data(), pitch, written);
    ASSERT_EQ(partial, full);
    for (size_t i = 1; i < written.size(); ++i) {
      ASSERT_LT(written[i - 1].end, written[i].begin) << "spans are joined and in order";
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(x);
        if (old[at] == full[at]) continue;
        const bool sent =
            std::any_of(written.begin(), written.end(), [&](const host::SharpScaler::RowSpan& r) {
              return y >= r.begin && y < r.end && x >= r.left && x < r.right;
            });
        ASSERT_TRUE(sent) << "pixel " << x << "," << y << " changed but was not sent";
      }
    }
  }
}

// The fire's cells are four equal rows: an output row that mixes two equal
// rows is that row itself, exactly as a row of a picture made of it alone.
TEST(SharpScaler, EqualRowsMixToThemselves) {
  std::vector<uint32_t> src(320 * 200);
  for (size_t i = 0; i < src.size(); ++i) {
    const size_t row = i / 320 / 4 * 4;  // rows in groups of four
    src[i] = static_cast<uint32_t>((row * 320 + i % 320) * 2654435761u) & 0xFFFFFF;
  }
  for (auto [w, h] : {std::pair{960, 720}, std::pair{1440, 1080}, std::pair{640, 480}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    host::SharpScaler s;
    s.Fit(w, h);
    std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    s.Scale(src.data(), out.data(), static_cast<size_t>(w));
    for (int group = 0; group < 200; group += 4) {
      std::vector<uint32_t> alone(320 * 200);
      for (size_t i = 0; i < alone.size(); ++i) alone[i] = src[static_cast<size_t>(group) * 320 + i % 320];
      std::vector<uint32_t> plain(static_cast<size_t>(w) * static_cast<size_t>(h));
      s.Scale(alone.data(), plain.data(), static_cast<size_t>(w));
      // Output rows wholly inside the group's four source rows.
      const int top = (group * h + 199) / 200 + 1, bottom = (group + 4) * h / 200 - 1;
      for (int y = top; y < bottom; ++y) {
        const auto at = static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * static_cast<size_t>(w));
        ASSERT_TRUE(std::equal(out.begin() + at, out.begin() + at + w, plain.begin())) << "row " << y;
      }
    }
  }
}

TEST(SharpScaler, SmallerThanTheSourceStaysInBounds) {
  const Footprint f = FootprintOf(100, 60, 319, 199);
  EXPECT_LE(f.lit, 1);
}

TEST(SharpScaler, MixWeighsEachChannel) {
  EXPECT_EQ(host::MixPixels(0x102030, 0xF0E0D0, 0), 0x102030u);
  EXPECT_EQ(host::MixPixels(0x102030, 0xF0E0D0, 256), 0xF0E0D0u);
  EXPECT_EQ(host::MixPixels(0x000000, 0xFFFFFF, 128), 0x7F7F7Fu);
  EXPECT_EQ(host::MixPixels(0xFF0000, 0x0000FF, 64), 0xBF003Fu);
}

// ---- The terminal's bytes during the show -----------------------------------

// Escape presses found in bytes typed in one go, followed by a quiet gap.
int EscapesIn(const std::string& bytes) {
  host::terminal::EscapeScanner s;
  int found = 0;
  for (char c : bytes) found += host::terminal::ScanByte(s, static_cast<uint8_t>(c));
  found += host::terminal::ScanGap(s);
  return found;
}

TEST(DisplayName, TheScreenItAsksFor) {
  const std::pair<const char*, int> cases[] = {
      {":0", 0},        {":1.1", 1}, {"host:0.2", 2}, {"unix:3.0", 0},
      {"[::1]:0.1", 1}, {":1.x", 0}, {"", 0},         {nullptr, 0},
  };
  for (const auto& [name, screen] : cases) {
    EXPECT_EQ(host::sdl::ScreenInDisplayName(name), screen) << (name ? name : "(none)");
  }
}

TEST(EscapeScanner, OnlyLoneEscapesCount) {
  const struct {
    const char* what;
    std::string bytes;
    int escapes;
  } cases[] = {
      {"Escape", "\x1b", 1},
      {"letters and Enter", "zq\r\n", 0},
      {"up arrow", "\x1b[A", 0},
      {"F1 (SS3)", "\x1bOP", 0},
      {"F5", "\x1b[15~", 0},
      {"Ctrl+Right", "\x1b[1;5C", 0},
      {"Alt+x", "\x1bx", 0},
      {"held Escape", "\x1b\x1b\x1b", 3},
      {"arrow, then Escape", "\x1b[B\x1b", 1},
      {"Escape, then arrow", std::string("\x1b") + "\x1b[C", 1},
      {"sequence cut short", "\x1b[", 0},
      {"Escape inside a sequence", "\x1b[1\x1b", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapesIn(c.bytes), c.escapes) << c.what;
}

TEST(EscapeScanner, WaitsForTheGapOnlyAfterAnEscape) {
  host::terminal::EscapeScanner s;
  EXPECT_FALSE(host::terminal::ScanWaiting(s));
  EXPECT_FALSE(host::terminal::ScanByte(s, 27));
  EXPECT_TRUE(host::terminal::ScanWaiting(s)) << "a lone Escape must not wait for the next key";
  // The rest of a sequence after a gap is plain bytes again.
  EXPECT_FALSE(host::terminal::ScanByte(s, '['));
  EXPECT_FALSE(host::terminal::ScanGap(s));
  EXPECT_FALSE(host::terminal::ScanWaiting(s));
  EXPECT_FALSE(host::terminal::ScanByte(s, 'A'));
  EXPECT_FALSE(host::terminal::ScanWaiting(s));
}

// ---- The program under Xvfb --------------------------------------------------

#define START_X_OR_SKIP() \
  if (!StartX()) GTEST_SKIP() << "Xvfb or xdotool is missing"

TEST_F(RealHostTest, WithoutDisplaySaysSoInOneLineAndFails) {
  Preview p(dir_, "");
  p.CloseInput();
  const auto rc = p.WaitExit(10s);
  ASSERT_TRUE(rc.has_value());
  EXPECT_NE(*rc, 0);
  const std::string err = p.Err();
  EXPECT_NE(err.find("display"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(p.Out(), "") << "the question must not be asked without a display";
}

TEST_F(RealHostTest, ADisplayOf256ColoursIsRefusedInOneLine) {
  if (!StartX({"1024x768x8"})) GTEST_SKIP() << "Xvfb or xdotool is missing";
  Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=none"}));
  p.Type("n");
  const auto rc = p.WaitExit(10s);
  ASSERT_TRUE(rc.has_value());
  EXPECT_EQ(*rc, 69);
  const std::string err = p.Err();
  size_t lines = 0;
  for (size_t at = err.find("cannot open the window"); at != std::string::npos;
       at = err.find("cannot open the window", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << err;
}

TEST_F(RealHostTest, TheWindowOpensOnTheScreenTheDisplayNameAsksFor) {
  if (!StartX({"1024x768x24", "800x600x24"})) GTEST_SKIP() << "Xvfb or xdotool is missing";
  Preview p(dir_, Display() + ".1", Launch().Env({"SDL_AUDIODRIVER=none"}));
  p.Type("n");
  auto onScreen = [&](int screen) {
    return X("xdotool search --onlyvisible --screen " + std::to_string(screen) + " --name 'VORKANT preview'");
  };
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!onScreen(1) && !onScreen(0) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(onScreen(1)) << p.Err();
  EXPECT_FALSE(onScreen(0));
  p.Signal(SIGTERM);
  EXPECT_EQ(p.WaitExit(10s), 128 + SIGTERM);
}

TEST_F(RealHostTest, TheProgramGetsNoDescriptorOfItsLauncher) {
  START_X_OR_SKIP();
  // Left open across exec, as a test runner leaves its log.
  const int log = ::open((dir_ / "runner.log").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(log, 0);
  Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=none"}));
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (p.Out().find("(Y/N) ?") == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(p.Out().find("(Y/N) ?"), std::string::npos) << p.Err();
  for (const std::string& name : p.OpenFiles()) EXPECT_EQ(name.find("runner.log"), std::string::npos);
  p.Signal(SIGTERM);
  EXPECT_EQ(p.WaitExit(10s), 128 + SIGTERM);
  ::close(log);
}

TEST_F(RealHostTest, EscapeInTheWindowEndsTheShowWithTheEndScreen) {
  START_X_OR_SKIP();
  // No sound device here: the show goes on silently and says so once.
  Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=none"}));
  p.Type("y");
  ASSERT_TRUE(WaitForIntroPicture(p)) << "the intro picture did not reach the window: " << p.Err();
  ASSERT_TRUE(X("xdotool search --onlyvisible --name 'VORKANT preview' windowfocus --sync key Escape"));
  // Escape counts from the title words on, which begin at 0:07.
  const auto rc = p.WaitExit(20s);
  ASSERT_TRUE(rc.has_value()) << "the show did not end after Escape";
  EXPECT_EQ(*rc, 0) << p.Err();
  const std::string out = p.Out();
  EXPECT_NE(out.find("DO YOU WANNA HEAR SB-MUSIC (Y/N) ?"), std::string::npos);
  EXPECT_GE(std::count(out.begin(), out.end(), '\n'), 13) << out;
  EXPECT_FALSE(WaitForWindow(0ms)) << "the window outlived the show";
  EXPECT_EQ(p.Err(), "preview: no sound device, the show runs silently\n");
  ExpectDataUntouched();
}

// SDL's "disk" driver is a sound device that writes what it plays to a file.
TEST_F(RealHostTest, MusicReachesTheSoundDeviceOnlyWhenAskedFor) {
  START_X_OR_SKIP();
  for (const char* answer : {"y", "n"}) {
    SCOPED_TRACE(answer);
    const fs::path sound = dir_ / (std::string("sound-") + answer + ".raw");
    Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string()}));
    p.Type(answer);
    ASSERT_TRUE(p.WaitForPart("intro", 30s)) << p.Err();
    if (answer[0] == 'y') {
      // About two seconds of sound (at least one on a loaded machine).
      const auto end = std::chrono::steady_clock::now() + 30s;
      std::error_code ec;
      // The device file may not be there yet when the intro is marked: no file counts as empty.
      const auto soundBytes = [&] {
        const auto n = fs::file_size(sound, ec);
        return ec ? std::uintmax_t{0} : n;
      };
      while (soundBytes() < 8000u * 2u * 2u && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
      }
    }
    p.Signal(SIGTERM);
    ASSERT_TRUE(p.WaitExit(10s).has_value());
    EXPECT_EQ(p.Err(), "");
    const std::string raw = ReadAll(sound);
    uint64_t sum = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
      const auto v =
          static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8);
      sum += static_cast<uint64_t>(v < 0 ? -v : v);
    }
    const size_t samples = raw.size() / 2;
    const double meanLevel = raw.empty() ? 0.0 : static_cast<double>(sum) / static_cast<double>(samples);
    if (answer[0] == 'y') {
      // Mono 16-bit at 8000 Hz: about two seconds of it by now (at least one
      // on a loaded machine).
      EXPECT_GT(raw.size(), 8000u * 2u);
      EXPECT_GT(meanLevel, 30.0) << "module 1 is not heard";
    } else {
      EXPECT_FALSE(fs::exists(sound)) << "the sound device was opened without music";
    }
    ExpectDataUntouched();
  }
}

TEST_F(RealHostTest, SignalsMidShowEndPromptlyAndLeaveModulesBlank) {
  START_X_OR_SKIP();
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    Preview p(dir_, Display());
    p.Type("y");
    ASSERT_TRUE(WaitForIntroPicture(p)) << p.Err();
    const auto sent = std::chrono::steady_clock::now();
    p.Signal(sig);
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value()) << "no prompt end after the signal";
    // Generous for a loaded machine: the end itself takes a few milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 3000ms);
    EXPECT_EQ(*rc, 128 + sig) << p.Err();
    EXPECT_EQ(p.Out().find("thanks"), std::string::npos) << "no end screen after a signal";
    ExpectDataUntouched();
  }
}

TEST_F(RealHostTest, ClosingTheWindowEndsTheShowAtOnce) {
  START_X_OR_SKIP();
  // In the intro (a clock poll), and in the title words (retrace waits).
  for (bool titleWords : {false, true}) {
    SCOPED_TRACE(titleWords ? "title words" : "intro");
    // The title words reached at once: the show runs ahead to them unseen.
    Preview p(dir_, Display(), titleWords ? Launch().Args({"--start", "title"}) : Launch());
    p.Type("y");
    if (titleWords) {
      ASSERT_TRUE(p.WaitForPart("title words", 30s)) << p.Err();
    } else {
      ASSERT_TRUE(WaitForIntroPicture(p)) << p.Err();
    }
    ASSERT_TRUE(AskWindowToClose(Display(), WindowId()));
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value()) << "closing the window did not end the show";
    EXPECT_EQ(*rc, 0) << p.Err();
    EXPECT_EQ(p.Out().find("thanks"), std::string::npos) << "no end screen after a close";
    EXPECT_EQ(p.Err().find("X Error"), std::string::npos) << p.Err();
    ExpectDataUntouched();
  }
}

TEST_F(RealHostTest, AWindowDestroyedFromOutsideEndsTheProgramAsALostDisplay) {
  START_X_OR_SKIP();
  // Mid-show (frames drawn into a window that is no more), and at the
  // question without a terminal (nothing drawn: only the server's word).
  for (bool atQuestion : {false, true}) {
    SCOPED_TRACE(atQuestion ? "at the question, no terminal" : "mid-show");
    Streams s;
    if (atQuestion) s.closed = {0};
    Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=none"}).Output(s));
    if (!atQuestion) p.Type("n");
    ASSERT_TRUE(WaitForWindow(30s)) << p.Err();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(DestroyWindowFromOutside(Display(), WindowId()));
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value()) << "the show went on without its window: " << p.Err();
    EXPECT_EQ(*rc, 71);
    EXPECT_EQ(p.Err(), "preview: the window was destroyed from outside, the show ends\n");
    ExpectDataUntouched();
  }
}

TEST_F(RealHostTest, AFrozenDisplayDoesNotHoldAQuitSignal) {
  START_X_OR_SKIP();
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=none"}));
    p.Type("n");
    ASSERT_TRUE(WaitForWindow(30s)) << p.Err();
    std::this_thread::sleep_for(300ms);
    x_->Signal(SIGSTOP);
    // Frames go on being drawn into the frozen server for a moment.
    std::this_thread::sleep_for(300ms);
    p.Signal(sig);
    const auto rc = p.WaitExit(10s);
    x_->Signal(SIGCONT);
    ASSERT_TRUE(rc.has_value()) << "a frozen display held the signal";
    EXPECT_EQ(*rc, 128 + sig) << p.Err();
    ExpectDataUntouched();
  }
}

TEST_F(RealHostTest, TheQuestionEndsOnEndOfInputAndOnSignals) {
  START_X_OR_SKIP();
  {
    Preview p(dir_, Display());
    p.CloseInput();
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value()) << "end of input at the question must not hang";
    EXPECT_EQ(*rc, 100);
    EXPECT_NE(p.Out().find("Runtime error 100"), std::string::npos) << p.Out();
  }
  {
    // Blocked reading the answer, with the input still open.
    Preview p(dir_, Display());
    std::this_thread::sleep_for(700ms);
    p.Signal(SIGTERM);
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value()) << "a signal did not wake the read of the answer";
    EXPECT_EQ(*rc, 128 + SIGTERM);
    EXPECT_FALSE(WaitForWindow(0ms));
  }
  ExpectDataUntouched();
}

TEST_F(RealHostTest, TheTerminalTakesSingleKeysAndGetsItsModeBack) {
  START_X_OR_SKIP();
  Preview p(dir_, Display(), Launch().Pty());
  ASSERT_GE(p.TerminalHandle(), 0);
  ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
  // Raw mode while the answer is awaited: one key, no Enter, no echo.
  std::this_thread::sleep_for(200ms);
  struct termios during {};
  ASSERT_EQ(::tcgetattr(p.TerminalHandle(), &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  p.Type("n");
  // The show that follows keeps the terminal raw until it ends.
  ASSERT_TRUE(WaitForWindow(30s)) << "a single key did not answer the question";
  EXPECT_EQ(p.Out().find("(Y/N) ?n"), std::string::npos) << "the answer was echoed";
  p.Signal(SIGINT);
  const auto rc = p.WaitExit(10s);
  ASSERT_TRUE(rc.has_value());
  EXPECT_EQ(*rc, 128 + SIGINT);
  ExpectNormalMode(p.TerminalHandle());
}

TEST_F(RealHostTest, ASignalWhileTheTerminalIsRawPutsItsModeBack) {
  START_X_OR_SKIP();
  // At the question (a key being read), and mid-show (the show's reader).
  for (bool midShow : {false, true}) {
    SCOPED_TRACE(midShow ? "mid-show" : "at the question");
    Preview p(dir_, Display(), Launch().Pty());
    ASSERT_GE(p.TerminalHandle(), 0);
    ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
    std::this_thread::sleep_for(200ms);
    if (midShow) {
      p.Type("n");
      ASSERT_TRUE(WaitForWindow(30s)) << p.Out();
      std::this_thread::sleep_for(300ms);
      EXPECT_TRUE(InShowMode(p.TerminalHandle())) << "the terminal is not raw during the show";
    }
    p.Signal(SIGTERM);
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 128 + SIGTERM);
    ExpectNormalMode(p.TerminalHandle());
  }
}

TEST_F(RealHostTest, EscapeOnTheTerminalEndsTheShowAndOtherKeysAreSwallowed) {
  START_X_OR_SKIP();
  Preview p(dir_, Display(), Launch().Pty());
  ASSERT_GE(p.TerminalHandle(), 0);
  ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
  p.Type("n");
  // The show's reader takes the keys once the intro's picture is up: a
  // Ctrl+Backslash typed before, in the question's mode, would be SIGQUIT.
  ASSERT_TRUE(WaitForIntroPicture(p)) << p.Out();
  EXPECT_TRUE(InShowMode(p.TerminalHandle())) << "the terminal is not raw during the show";
  // Letters, Enter, Ctrl+D, arrow and function keys, Alt+x; Ctrl+S would
  // hold the end screen, Ctrl+\ would kill the program with a core dump.
  p.Type("zqxj\r\x04");
  p.Type("\x1b[A");
  p.Type("\x1bOP");
  p.Type("\x1b[15~");
  p.Type("\x1bx");
  p.Type("\x13\x1c");
  // Into the title words, where a key that got through would end the show
  // at its first word's check.
  ASSERT_TRUE(p.WaitForPart("title words", 30s)) << p.Out();
  ASSERT_FALSE(p.WaitExit(500ms).has_value()) << "a key other than Escape ended the show: " << p.Out();
  EXPECT_EQ(p.Out().find("zqxj"), std::string::npos) << "keys were echoed: " << p.Out();
  EXPECT_EQ(p.Out().find("^["), std::string::npos) << "keys were echoed: " << p.Out();
  p.Type("\x1b");
  // The next word's check takes it; ExitDemo then takes the same Escape, so
  // the end screen follows without another key.
  const auto rc = p.WaitExit(20s);
  ASSERT_TRUE(rc.has_value()) << "Escape on the terminal did not end the show";
  EXPECT_EQ(*rc, 0);
  EXPECT_NE(p.Out().find("thanks you for watching"), std::string::npos) << p.Out();
  ExpectNormalMode(p.TerminalHandle());
  EXPECT_EQ(UnreadInput(p.TerminalHandle()), 0) << "keys typed during the show are left for the shell";
  ExpectDataUntouched();
}

TEST_F(RealHostTest, APipedEscapeEndsTheShowAsOnATerminal) {
  START_X_OR_SKIP();
  // The answer and an Escape at once, the pipe left open: the Escape counts
  // from the title words on (0:07), as a typed one would.
  Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=none"}));
  p.Type("y\x1b");
  const auto rc = p.WaitExit(30s);
  ASSERT_TRUE(rc.has_value()) << "the piped Escape was ignored";
  EXPECT_EQ(*rc, 0) << p.Err();
  EXPECT_NE(p.Out().find("thanks you for watching"), std::string::npos) << p.Out();
  ExpectDataUntouched();
}

// ---- Every way out gives the terminal back -----------------------------------

TEST_F(RealHostTest, ClosedStandardStreamsBehaveAsEmptyOnes) {
  START_X_OR_SKIP();
  // A closed stdin is taken as /dev/null: the console is in the window and
  // its keys answer. With stdout and stderr closed too, nothing the program
  // opens may take their numbers (the console would write into it).
  for (const std::vector<int>& closed : {std::vector<int>{0}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=none"}).Closed(closed));
    ASSERT_TRUE(WaitForWindow(30s)) << "no window for the question";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(X("xdotool search --onlyvisible --name 'VORKANT preview' windowfocus --sync key Escape"));
    // The last screen waits for a key; one pressed before it is shown is not
    // the one it waits for, so keep pressing until the program ends.
    std::optional<int> rc;
    for (int tries = 0; tries < 60 && !rc; ++tries) {
      X("xdotool search --onlyvisible --name 'VORKANT preview' windowfocus --sync key space");
      rc = p.WaitExit(500ms);
    }
    ASSERT_TRUE(rc.has_value()) << "Escape in the window did not answer the question";
    EXPECT_EQ(*rc, 1);
    if (closed.size() == 1) {
      EXPECT_NE(p.Out().find("(Y/N) ?"), std::string::npos) << p.Out();
    }
  }
  for (const std::vector<int>& closed : {std::vector<int>{1, 2}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(closed.size());
    // Nowhere to write to, yet a signal still ends the program at once.
    Preview p(dir_, Display(), Launch().Closed(closed));
    p.Type("y");
    ASSERT_TRUE(WaitForWindow(30s));
    std::this_thread::sleep_for(300ms);
    p.Signal(SIGTERM);
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value()) << "SIGTERM did not end a program without its standard streams";
    EXPECT_EQ(*rc, 128 + SIGTERM);
  }
  ExpectDataUntouched();
}

TEST_F(RealHostTest, AConsoleThatCannotBeWrittenIsReportedOnStderr) {
  START_X_OR_SKIP();
  // A full device of the test's own, never the system's.
  const fs::path full = dir_ / "full";
  if (::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device node";
  for (bool brokenPipe : {false, true}) {
    SCOPED_TRACE(brokenPipe ? "stdout a pipe nobody reads" : "stdout on a full disk");
    Streams s;
    s.out = full.string();
    s.outDevice = true;
    s.outBrokenPipe = brokenPipe;
    Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=none"}).Output(s));
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 29);
    EXPECT_NE(p.Err().find("Runtime error 029 at write to the console."), std::string::npos) << p.Err();
  }
  {
    Preview p(dir_, Display(), Launch().Env({"TERM=dumb"}).Pty());
    ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
    EXPECT_EQ(p.Out().find('\x1b'), std::string::npos) << "escape sequences on a dumb terminal";
    p.Signal(SIGTERM);
    EXPECT_TRUE(p.WaitExit(10s).has_value());
  }
}

TEST_F(RealHostTest, APasteAtTheQuestionIsNeverEchoed) {
  START_X_OR_SKIP();
  Preview p(dir_, Display(), Launch().Pty());
  ASSERT_GE(p.TerminalHandle(), 0);
  ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
  std::this_thread::sleep_for(100ms);
  // More than the terminal holds: the rest arrives while the question reads
  // key after key.
  p.Type(std::string(20000, 'x') + "n");
  ASSERT_TRUE(WaitForWindow(30s)) << p.Out();
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.WaitExit(10s).has_value());
  const std::string out = p.Out();
  EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 0) << "the paste was echoed" << out;
  ExpectNormalMode(p.TerminalHandle());
}

TEST_F(RealHostTest, StoppedTheProgramGivesTheTerminalBackAndTakesItAgainWhenContinued) {
  START_X_OR_SKIP();
  Preview p(dir_, Display(), Launch().Pty());
  ASSERT_GE(p.TerminalHandle(), 0);
  ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
  std::this_thread::sleep_for(200ms);
  // Ctrl+Z at the question.
  p.Type("\x1a");
  ASSERT_TRUE(p.WaitStopped(5s)) << "Ctrl+Z at the question did not stop the program";
  ExpectNormalMode(p.TerminalHandle());
  p.Signal(SIGCONT);
  EXPECT_TRUE(BackInShowMode(p.TerminalHandle())) << "the question's mode did not come back";
  p.Type("n");  // one key answers, as before the stop
  ASSERT_TRUE(WaitForWindow(30s)) << "the question wants more than a key after the stop";
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(InShowMode(p.TerminalHandle()));
  EXPECT_FALSE(ReadsReturnAtOnce(p.TerminalHandle()));
  // kill -TSTP mid-show: the terminal is the shell's while stopped.
  p.Signal(SIGTSTP);
  ASSERT_TRUE(p.WaitStopped(5s)) << "SIGTSTP did not stop the show";
  ExpectNormalMode(p.TerminalHandle());
  p.Signal(SIGCONT);
  EXPECT_TRUE(BackInShowMode(p.TerminalHandle())) << "the show's mode did not come back";
  // kill -STOP cannot be caught: the mode it leaves must not hand a shell
  // end of input.
  p.Signal(SIGSTOP);
  ASSERT_TRUE(p.WaitStopped(5s));
  EXPECT_FALSE(ReadsReturnAtOnce(p.TerminalHandle()));
  p.Signal(SIGCONT);
  std::this_thread::sleep_for(100ms);
  p.Signal(SIGTERM);
  const auto rc = p.WaitExit(10s);
  ASSERT_TRUE(rc.has_value());
  EXPECT_EQ(*rc, 128 + SIGTERM);
  ExpectNormalMode(p.TerminalHandle());
  ExpectDataUntouched();
}

TEST_F(RealHostTest, ALostDisplayEndsTheShowWithTheTerminalBackAndModulesBlank) {
  // The window destroyed from outside (the server cuts the connection), then
  // the server itself killed.
  for (bool killServer : {false, true}) {
    SCOPED_TRACE(killServer ? "server killed" : "window killed");
    START_X_OR_SKIP();
    Preview p(dir_, Display(), Launch().Env({"SDL_AUDIODRIVER=dummy"}).Pty());
    ASSERT_GE(p.TerminalHandle(), 0);
    ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
    p.Type("y");
    ASSERT_TRUE(WaitForIntroPicture(p)) << p.Out();
    if (killServer) {
      KillX();
    } else {
      ASSERT_TRUE(X("xdotool search --onlyvisible --name 'VORKANT preview' windowkill"));
    }
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value()) << "the program outlived its display";
    EXPECT_EQ(*rc, 71) << p.Out();
    const std::string out = p.Out();
    EXPECT_NE(out.find("preview: the display was lost"), std::string::npos) << out;
    EXPECT_EQ(out.find("XIO"), std::string::npos) << out;
    ExpectNormalMode(p.TerminalHandle());
    ExpectDataUntouched();
  }
}

}  // namespace
