// A private X server for tests that open the show's window, the one way they
// start the program, and the X clients they look at its window with.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

inline const char* const kDataFiles[] = {"preview.gfx", "preview1.sfx", "preview2.sfx", "preview3.sfx"};

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline bool HaveProgram(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Closes every descriptor above stderr but keep, in a child about to exec:
// what the test's runner left open (its log, its pipes) is no business of
// the program under test.
inline void CloseInheritedDescriptors(int keep = -1) {
  const int limit = static_cast<int>(::sysconf(_SC_OPEN_MAX));
  for (int fd = 3; fd < limit && fd < 65536; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// True once a client can open the display and talk to the server; false
// after the time without one.
inline bool DisplayAnswers(const std::string& display, std::chrono::milliseconds limit) {
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
  if (!x11) return false;
  auto open = reinterpret_cast<void* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
  auto sync = reinterpret_cast<int (*)(void*, int)>(::dlsym(x11, "XSync"));
  auto close = reinterpret_cast<int (*)(void*)>(::dlsym(x11, "XCloseDisplay"));
  bool answered = false;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (open && sync && close && !answered && std::chrono::steady_clock::now() < end) {
    if (void* d = open(display.c_str())) {
      sync(d, 0);
      close(d);
      answered = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ::dlclose(x11);
  return answered;
}

// The display number is the one Xvfb picked itself, so tests running side by
// side never collide; Display() is empty when no server could be started.
// The server is ready once it answers a client, which on a busy machine may
// take a while. It never resets between clients (-noreset), so one run of
// the program after another finds it the same.
class Xvfb {
 public:
  explicit Xvfb(const std::vector<std::string>& screens = {"1024x768x24"}) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      CloseInheritedDescriptors(fds[1]);
      const std::string fd = std::to_string(fds[1]);
      std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-noreset"};
      for (size_t i = 0; i < screens.size(); ++i) {
        args.insert(args.end(), {"-screen", std::to_string(i), screens[i]});
      }
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("Xvfb", argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    struct pollfd p = {fds[0], POLLIN, 0};
    while (::poll(&p, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty() && DisplayAnswers(":" + number, std::chrono::seconds(60))) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGCONT);
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& Display() const { return display_; }
  // SIGSTOP freezes the server: it takes requests and answers none.
  void Signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  // The server dies at once, as when its machine's session ends.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

namespace fs = std::filesystem;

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

inline bool AskWindowToClose(const std::string& display, unsigned long window) {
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
inline bool DestroyWindowFromOutside(const std::string& display, unsigned long window) {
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

// Where the program's standard streams go, past the usual pipe and files.
struct Streams {
  std::string out = "out.txt";  // stdout's file, in the run's folder
  bool outDevice = false;       // out names a device: opened, never created
  bool outBrokenPipe = false;   // stdout a pipe whose reader has gone
  std::vector<int> closed;      // standard descriptors closed at start
};

// How a run is started, past its folder and display.
struct Launch {
  std::vector<std::string> args;
  std::vector<std::string> env;  // extra NAME=VALUE settings
  // stdin, stdout and stderr a pseudo-terminal instead of a pipe and files.
  bool pty = false;
  // stdin /dev/null instead of a pipe: no terminal, as from a desktop menu.
  bool noInput = false;
  Streams streams;

  Launch& Args(std::vector<std::string> a) {
    args = std::move(a);
    return *this;
  }
  Launch& Env(std::vector<std::string> e) {
    env = std::move(e);
    return *this;
  }
  Launch& Pty() {
    pty = true;
    return *this;
  }
  Launch& NoInput(bool on = true) {
    noInput = on;
    return *this;
  }
  Launch& Output(Streams s) {
    streams = std::move(s);
    return *this;
  }
  Launch& Closed(std::vector<int> fds) {
    streams.closed = std::move(fds);
    return *this;
  }
};

// One run of `preview` in a folder of its own, with stdout and stderr in
// files, and the show's parts marked on a pipe of the test's (PREVIEW_MARK_FD).
class Preview {
 public:
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;
  // display empty: no DISPLAY at all.
  Preview(const fs::path& dir, const std::string& display, const Launch& how = Launch{}) : dir_(dir) {
    const bool pty = how.pty;
    const std::vector<std::string>& env = how.env;
    const Streams& streams = how.streams;
    int in[2] = {-1, -1};
    int marks[2] = {-1, -1};
    if (::pipe(marks) != 0) return;
    if (pty) {
      pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    } else {
      if (!how.noInput && ::pipe(in) != 0) return;
      pid_ = ::fork();
    }
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      if (!pty) {
        if (how.noInput) {
          ::dup2(::open("/dev/null", O_RDONLY), 0);
        } else {
          ::dup2(in[0], 0);
          ::close(in[0]);
          ::close(in[1]);
        }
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
      ::dup2(marks[1], kMarkFd);
      CloseInheritedDescriptors(kMarkFd);
      ::setenv("PREVIEW_MARK_FD", std::to_string(kMarkFd).c_str(), 1);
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
      std::vector<char*> argv = {const_cast<char*>("preview")};
      for (const std::string& a : how.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(PREVIEW_BIN_DIR "/preview", argv.data());
      ::_exit(127);
    }
    ::close(marks[1]);
    marks_ = marks[0];
    if (!pty) {
      if (!how.noInput) {
        ::close(in[0]);
        stdin_ = in[1];
      }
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
    for (int fd : {stdin_, master_, slave_, marks_}) {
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
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Waits until the terminal shows text (pty runs only).
  bool WaitForTerminalText(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (terminalText_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      DrainTerminal();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Waits until the show has begun the part (its mark: "intro", "title
  // words", ...); false if the program ended or the time passed first.
  bool WaitForPart(const std::string& part, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (("\n" + marked_).find("\n" + part + "\n") != std::string::npos) return true;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || marks_ < 0) return false;
      DrainTerminal();
      struct pollfd p = {marks_, POLLIN, 0};
      // A terminal's output is drained on the way, so a full one never holds the program.
      const int ms = master_ >= 0 ? 50 : static_cast<int>(left.count());
      if (::poll(&p, 1, std::min<int>(ms, static_cast<int>(left.count()))) > 0) {
        char buf[256];
        const ssize_t n = ::read(marks_, buf, sizeof buf);
        if (n <= 0) {
          ::close(marks_);
          marks_ = -1;  // the program has gone
        } else {
          marked_.append(buf, static_cast<size_t>(n));
        }
      }
    }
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
  int marks_ = -1;
  std::string marked_;
  static constexpr int kMarkFd = 3;
};

// The show's window on a display, seen from another X client.
class ShowWindow {
 public:
  explicit ShowWindow(std::string display) : display_(std::move(display)) {}

  // The output of an X client run against the display.
  std::string Run(const std::string& args) const {
    const std::string cmd = "DISPLAY=" + display_ + " " + args + " 2>/dev/null";
    std::string out;
    if (FILE* f = ::popen(cmd.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      ::pclose(f);
    }
    return out;
  }
  // True when the X client succeeded.
  bool Ok(const std::string& args) const {
    const std::string cmd = "DISPLAY=" + display_ + " " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
  // The window shown (mapped), 0 when there is none.
  unsigned long Id() const {
    return std::strtoul(Run("xdotool search --onlyvisible --name 'VORKANT preview'").c_str(), nullptr, 10);
  }
  bool WaitShown(std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (Id() != 0) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Pixels of the whole screen that are not black, and those not grey (the
  // text screen is grey on black).
  struct Screen {
    size_t lit = 0;
    size_t colour = 0;
  };
  Screen Look() const {
    const std::string rgb = Run("import -window root -depth 8 rgb:-");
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
    for (;;) {
      if (pred(Look())) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

 private:
  std::string display_;
};

}  // namespace testing_support
