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

using testing_support::HaveProgram;
using testing_support::kDataFiles;
using testing_support::ReadAll;

// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
// libX11 is loaded at run time and its event laid out here: Xlib's header
// defines macros that clash with the test framework's names.
struct XClientMessage {
  int type;
  unsigned long serial;
  int sendEvent;
  void* display;
  unsigned long window;
  unsigned long messageType;
  int format;
  long data[5];
};
union XAnyEvent {
  XClientMessage client;
  long pad[24];
};
constexpr int kClientMessage = 33;

bool AskWindowToClose(const std::string& display, unsigned long window) {
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
  if (!x11) return false;
  auto open = reinterpret_cast<void* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
  auto atom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(::dlsym(x11, "XInternAtom"));
  auto send =
      reinterpret_cast<int (*)(void*, unsigned long, int, long, XAnyEvent*)>(::dlsym(x11, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(void*)>(::dlsym(x11, "XFlush"));
  auto close = reinterpret_cast<int (*)(void*)>(::dlsym(x11, "XCloseDisplay"));
  bool sent = false;
  if (open && atom && send && flush && close) {
    if (void* d = open(display.c_str())) {
      XAnyEvent e{};
      e.client.type = kClientMessage;
      e.client.window = window;
      e.client.messageType = atom(d, "WM_PROTOCOLS", 0);
      e.client.format = 32;
      e.client.data[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", 0));
      sent = send(d, window, 0, 0, &e) != 0;
      flush(d);
      close(d);
    }
  }
  ::dlclose(x11);
  return sent;
}

// Destroys the window as another client may: the program is not told, and
// its next requests on the window are refused by the server.
bool DestroyWindowFromOutside(const std::string& display, unsigned long window) {
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
  if (!x11) return false;
  auto open = reinterpret_cast<void* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
  auto destroy = reinterpret_cast<int (*)(void*, unsigned long)>(::dlsym(x11, "XDestroyWindow"));
  auto sync = reinterpret_cast<int (*)(void*, int)>(::dlsym(x11, "XSync"));
  auto close = reinterpret_cast<int (*)(void*)>(::dlsym(x11, "XCloseDisplay"));
  bool done = false;
  if (open && destroy && sync && close) {
    if (void* d = open(display.c_str())) {
      destroy(d, window);
      sync(d, 0);
      close(d);
      done = true;
    }
  }
  ::dlclose(x11);
  return done;
}

using testing_support::Xvfb;

// Where the program's standard streams go, past the usual pipe and files.
struct Streams {
  std::string out = "out.txt";  // stdout's file, in the run's folder
  bool outDevice = false;       // out names a device: opened, never created
  bool outBrokenPipe = false;   // stdout a pipe whose reader has gone
  std::vector<int> closed;      // standard descriptors closed at start
};

// One run of `preview` in a folder of its own, with stdout and stderr in files.
class Preview {
 public:
  // display empty: no DISPLAY at all. pty: stdin, stdout and stderr are a
  // pseudo-terminal instead of a pipe and files.
  // env: extra NAME=VALUE settings.
  Preview(const fs::path& dir, const std::string& display, bool pty = false,
          const std::vector<std::string>& env = {}, const Streams& streams = Streams{})
      : dir_(dir) {
    int in[2] = {-1, -1};
    if (pty) {
      pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    } else {
      if (::pipe(in) != 0) return;
      pid_ = ::fork();
    }
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      if (!pty) {
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        int out = -1;
        if (streams.outBrokenPipe) {
          int p[2];
          if (::pipe(p) != 0) ::_exit(126);
          ::close(p[0]);
          out = p[1];
        } else {
          out = streams.outDevice ? ::open(streams.out.c_str(), O_WRONLY)
                                  : ::open(streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
      }
      testing_support::CloseInheritedDescriptors();
      for (int fd : streams.closed) ::close(fd);
      ::unsetenv("WAYLAND_DISPLAY");
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      ::unsetenv("PREVIEW_TIMING_REPORT");
      // No settings file of the user's.
      ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
      if (display.empty()) {
        ::unsetenv("DISPLAY");
      } else {
        ::setenv("DISPLAY", display.c_str(), 1);
      }
      ::execl(PREVIEW_BIN_DIR "/preview", "preview", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (!pty) {
      ::close(in[0]);
      stdin_ = in[1];
    } else {
      // Keep our own handle on the terminal, so its mode can be read after
      // the program has gone.
      slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    }
  }
  ~Preview() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {stdin_, master_, slave_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void Type(const std::string& text) {
    const int fd = master_ >= 0 ? master_ : stdin_;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  void Signal(int sig) { ::kill(pid_, sig); }

  // The exit status once the program has ended within the time, else nothing.
  std::optional<int> WaitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!status_) {
      DrainTerminal();
      int st = 0;
      const pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
        break;
      }
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(20ms);
    }
    DrainTerminal();
    return status_;
  }

  // True once the program has stopped (job control) within the time.
  bool WaitStopped(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      DrainTerminal();
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG | WUNTRACED) == pid_) {
        if (WIFSTOPPED(st)) return true;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
        return false;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Waits until the terminal shows text (pty runs only).
  bool WaitForTerminalText(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (terminalText_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      DrainTerminal();
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // What the program's descriptors name, as /proc shows them.
  std::vector<std::string> OpenFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
      names.push_back(fs::read_symlink(e.path(), ec).string());
    }
    return names;
  }

  std::string Out() const { return master_ >= 0 ? terminalText_ : ReadAll(dir_ / "out.txt"); }
  std::string Err() const { return ReadAll(dir_ / "err.txt"); }
  int TerminalHandle() const { return slave_; }

 private:
  void DrainTerminal() {
    if (master_ < 0) return;
    char buf[4096];
    struct pollfd p = {master_, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      terminalText_.append(buf, static_cast<size_t>(n));
    }
  }

  fs::path dir_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int master_ = -1;
  int slave_ = -1;
  std::optional<int> status_;
  std::string terminalText_;
};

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

  // Pixels of the whole screen that are not black.
  size_t LitPixelsOnScreen() const {
    const std::string cmd = "DISPLAY=" + Display() + " import -window root -depth 8 rgb:- 2>/dev/null";
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return 0;
    size_t lit = 0;
    unsigned char px[3];
    while (std::fread(px, 1, 3, f) == 3) lit += (px[0] | px[1] | px[2]) != 0;
    ::pclose(f);
    return lit;
  }

  bool WaitForWindow(std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (X("xdotool search --onlyvisible --name 'VORKANT preview'")) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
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
  Preview p(dir_, Display(), false, {"SDL_AUDIODRIVER=none"});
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
  Preview p(dir_, Display() + ".1", false, {"SDL_AUDIODRIVER=none"});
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
  Preview p(dir_, Display(), false, {"SDL_AUDIODRIVER=none"});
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
  Preview p(dir_, Display(), false, {"SDL_AUDIODRIVER=none"});
  p.Type("y");
  ASSERT_TRUE(WaitForWindow(30s)) << p.Err();
  std::this_thread::sleep_for(1500ms);
  if (HaveProgram("import")) {
    EXPECT_GT(LitPixelsOnScreen(), 10000u) << "the intro picture did not reach the window";
  }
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
    Preview p(dir_, Display(), false, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string()});
    p.Type(answer);
    ASSERT_TRUE(WaitForWindow(30s)) << p.Err();
    std::this_thread::sleep_for(2500ms);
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
    const double meanLevel =
        raw.empty() ? 0.0 : static_cast<double>(sum) / static_cast<double>(raw.size() / 2);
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
    ASSERT_TRUE(WaitForWindow(30s)) << p.Err();
    std::this_thread::sleep_for(500ms);  // module 1 is playing by now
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
  for (auto when : {300ms, 7500ms}) {
    SCOPED_TRACE(when.count());
    Preview p(dir_, Display());
    p.Type("y");
    ASSERT_TRUE(WaitForWindow(30s)) << p.Err();
    std::this_thread::sleep_for(when);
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
    Preview p(dir_, Display(), false, {"SDL_AUDIODRIVER=none"}, s);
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
    Preview p(dir_, Display(), false, {"SDL_AUDIODRIVER=none"});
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
  Preview p(dir_, Display(), /*pty=*/true);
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
    Preview p(dir_, Display(), /*pty=*/true);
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
  Preview p(dir_, Display(), /*pty=*/true);
  ASSERT_GE(p.TerminalHandle(), 0);
  ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
  p.Type("n");
  ASSERT_TRUE(WaitForWindow(30s)) << p.Out();
  const auto shown = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(InShowMode(p.TerminalHandle())) << "the terminal is not raw during the show";
  // Letters, Enter, Ctrl+D, arrow and function keys, Alt+x; Ctrl+S would
  // hold the end screen, Ctrl+\ would kill the program with a core dump.
  p.Type("zqxj\r\x04");
  p.Type("\x1b[A");
  p.Type("\x1bOP");
  p.Type("\x1b[15~");
  p.Type("\x1bx");
  p.Type("\x13\x1c");
  // Past the start of the title words (0:07 of the clock, which started
  // before the window opened): a key that got through would have ended it.
  std::this_thread::sleep_until(shown + 7600ms);
  ASSERT_FALSE(p.WaitExit(0ms).has_value()) << "a key other than Escape ended the show: " << p.Out();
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
  Preview p(dir_, Display(), false, {"SDL_AUDIODRIVER=none"});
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
    Preview p(dir_, Display(), false, {"SDL_AUDIODRIVER=none"}, Streams{.closed = closed});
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
    Preview p(dir_, Display(), false, {}, Streams{.closed = closed});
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
    Preview p(dir_, Display(), false, {"SDL_AUDIODRIVER=none"}, s);
    const auto rc = p.WaitExit(10s);
    ASSERT_TRUE(rc.has_value());
    EXPECT_EQ(*rc, 29);
    EXPECT_NE(p.Err().find("Runtime error 029 at write to the console."), std::string::npos) << p.Err();
  }
  {
    Preview p(dir_, Display(), /*pty=*/true, {"TERM=dumb"});
    ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
    EXPECT_EQ(p.Out().find('\x1b'), std::string::npos) << "escape sequences on a dumb terminal";
    p.Signal(SIGTERM);
    EXPECT_TRUE(p.WaitExit(10s).has_value());
  }
}

TEST_F(RealHostTest, APasteAtTheQuestionIsNeverEchoed) {
  START_X_OR_SKIP();
  Preview p(dir_, Display(), /*pty=*/true);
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
  Preview p(dir_, Display(), /*pty=*/true);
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
    Preview p(dir_, Display(), /*pty=*/true, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_GE(p.TerminalHandle(), 0);
    ASSERT_TRUE(p.WaitForTerminalText("(Y/N) ?", 30s)) << p.Out();
    p.Type("y");
    ASSERT_TRUE(WaitForWindow(30s)) << p.Out();
    std::this_thread::sleep_for(500ms);  // module 1 is playing by now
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
