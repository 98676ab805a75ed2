// A private X server for tests that open the show's window, and what those
// tests share.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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

}  // namespace testing_support
