// preview on a desktop that runs Wayland and no X: SDL's wayland driver, the
// window on a weston of the test's own (nested in a private Xvfb, the only
// weston backend SDL runs on without a graphics card), and the reasons given
// when no display answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "xvfb_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using testing_support::HaveProgram;
using testing_support::kDataFiles;
using testing_support::Launch;
using testing_support::Preview;
using testing_support::ReadAll;
using testing_support::ShowWindow;
using testing_support::Xvfb;

// A weston whose output is a window on an X display, with a runtime folder of
// its own; ready once it says so on its notify socket (systemd's protocol),
// which it does after its socket listens and its shell is loaded.
class Weston {
 public:
  static constexpr const char* kSocket = "wayland-test";

  Weston(const std::string& xDisplay, const fs::path& runtime) : runtime_(runtime) {
    const fs::path notifyPath = runtime / "notify";
    const int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, notifyPath.c_str(), sizeof addr.sun_path - 1);
    if (notify < 0 || ::bind(notify, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int log = ::open((runtime / "weston.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(::open("/dev/null", O_RDONLY), 0);
      ::dup2(log, 1);
      ::dup2(log, 2);
      testing_support::CloseInheritedDescriptors();
      ::setenv("DISPLAY", xDisplay.c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      ::setenv("NOTIFY_SOCKET", notifyPath.c_str(), 1);
      ::unsetenv("WAYLAND_DISPLAY");
      // The kiosk shell shows the one window over all of a black output, so
      // the picture is the screen; pixman needs no OpenGL of the X server.
      ::execlp("weston", "weston", "--backend=x11-backend.so", "--use-pixman", "--width=640", "--height=480",
               "--shell=kiosk-shell.so", "--modules=systemd-notify.so", "--no-config",
               (std::string("--socket=") + kSocket).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    struct pollfd p = {notify, POLLIN, 0};
    char said[64] = {};
    if (pid_ > 0 && ::poll(&p, 1, 60000) > 0 && ::recv(notify, said, sizeof said - 1, 0) > 0) {
      ready_ = std::strstr(said, "READY=1") != nullptr;
    }
    ::close(notify);
  }
  ~Weston() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  bool Ready() const { return ready_; }
  // The compositor dies at once, its clients' connections cut.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string Log() const { return ReadAll(runtime_ / "weston.log"); }
  // What a client on this compositor alone has in its environment.
  std::vector<std::string> ClientEnv() const {
    return {"XDG_RUNTIME_DIR=" + runtime_.string(), std::string("WAYLAND_DISPLAY=") + kSocket};
  }

 private:
  fs::path runtime_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

class WaylandWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/preview-wayland-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    for (const char* name : kDataFiles) {
      const fs::path src = fs::path(PREVIEW_DATA_DIR) / name;
      if (!fs::exists(src)) GTEST_SKIP() << "no data set at " << PREVIEW_DATA_DIR;
      fs::copy_file(src, dir_ / name);
    }
  }
  void TearDown() override {
    weston_.reset();
    x_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Empty when the compositor is up; else why the test cannot run.
  std::string StartCompositor() {
    if (!HaveProgram("weston")) return "weston is not installed (scripts/setup.sh --test installs it)";
    if (!HaveProgram("Xvfb") || !HaveProgram("import")) return "Xvfb or ImageMagick is missing";
    x_.emplace(std::vector<std::string>{"640x480x24"});
    if (x_->Display().empty()) return "Xvfb did not start";
    const fs::path runtime = dir_ / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    weston_.emplace(x_->Display(), runtime);
    if (!weston_->Ready()) ADD_FAILURE() << "weston did not start: " << weston_->Log();
    return weston_->Ready() ? "" : "weston did not start";
  }

  fs::path dir_;
  std::optional<Xvfb> x_;
  std::optional<Weston> weston_;
};

TEST_F(WaylandWindowTest, TheShowPlaysOnAWaylandDesktopWithoutX) {
  if (const std::string why = StartCompositor(); !why.empty()) GTEST_SKIP() << why;
  const ShowWindow screen(x_->Display());
  // The output is black until a window is on it.
  ASSERT_LT(screen.Look().colour, 640u * 480u / 10) << "the compositor's own screen is not dark";
  std::vector<std::string> env = weston_->ClientEnv();
  env.push_back("SDL_AUDIODRIVER=none");
  Preview p(dir_, "", Launch().Env(env));  // no DISPLAY at all
  p.Type("n");
  ASSERT_TRUE(p.WaitForPart("intro", 60s)) << "the show did not reach its intro: " << p.Err();
  // Most of the output is the intro picture, in colour.
  EXPECT_TRUE(
      screen.WaitForScreen([](const ShowWindow::Screen& s) { return s.colour > 640u * 480u / 2; }, 30s))
      << "the intro picture did not reach the compositor's output";
  p.Signal(SIGTERM);
  EXPECT_EQ(p.WaitExit(20s), 128 + SIGTERM) << p.Err();
  EXPECT_EQ(p.Err().find("cannot open"), std::string::npos) << p.Err();
}

TEST_F(WaylandWindowTest, ACompositorThatGoesAwayEndsTheShowAsALostDisplay) {
  if (const std::string why = StartCompositor(); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> env = weston_->ClientEnv();
  env.push_back("SDL_AUDIODRIVER=none");
  Preview p(dir_, "", Launch().Env(env));
  p.Type("n");
  ASSERT_TRUE(p.WaitForPart("intro", 60s)) << p.Err();
  // Once the window is on the screen: SDL 2.26 shows a window by waiting for
  // the compositor's answer in a loop that a broken connection never leaves.
  const ShowWindow screen(x_->Display());
  ASSERT_TRUE(
      screen.WaitForScreen([](const ShowWindow::Screen& s) { return s.colour > 640u * 480u / 2; }, 30s));
  weston_->Kill();
  // SDL only says quit: taken for a closed window, the show ended with 0.
  EXPECT_EQ(p.WaitExit(20s), 71) << p.Err();
  EXPECT_NE(p.Err().find("preview: the display was lost, the show ends\n"), std::string::npos) << p.Err();
}

// Each way of finding no display names what it looked for: one line, exit 69,
// before the question.
TEST_F(WaylandWindowTest, NoDisplaySaysWhatWasLookedFor) {
  struct Case {
    std::vector<std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {{}, "(neither DISPLAY nor WAYLAND_DISPLAY is set)"},
      {{"WAYLAND_DISPLAY=no-such-compositor", "XDG_RUNTIME_DIR=" + dir_.string()},
       "(WAYLAND_DISPLAY=no-such-compositor does not answer)"},
      {{"SDL_VIDEODRIVER=wayland"}, "(neither DISPLAY nor WAYLAND_DISPLAY is set: "},
      {{"SDL_VIDEODRIVER=dummy"}, "(SDL_VIDEODRIVER=dummy shows nothing)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("SDL_AUDIODRIVER=none");
    Preview p(dir_, "", Launch().Env(env));
    p.CloseInput();
    EXPECT_EQ(p.WaitExit(20s), 69) << c.says;
    const std::string err = p.Err();
    EXPECT_NE(err.find("preview: no display to open the window on " + std::string(c.says)), std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(p.Out(), "") << c.says;
  }
}

}  // namespace
