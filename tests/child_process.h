// A program the test starts and keeps as its own: it is signalled through a
// pidfd, which names this one process for as long as the test holds it (a
// number given to a shell's kill can be another test's process by the time
// it is used), and reaped by the test alone.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

class Child {
 public:
  // argv[0] is a path; env are NAME=VALUE settings over this process's own.
  // Its standard input is /dev/null, its standard output a pipe the test
  // reads (ReadUntil), its messages go to stderr_path (or /dev/null).
  explicit Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                 const std::string& stderr_path = "/dev/null") {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string setting = *e;
      const std::string name = setting.substr(0, setting.find('='));
      bool replaced = false;
      for (const std::string& mine : env) replaced |= mine.substr(0, mine.find('=')) == name;
      if (!replaced) environment.push_back(setting);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
    if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }
  ~Child() {
    if (Running()) {
      Signal(SIGKILL);
      Wait(std::chrono::seconds(10));
    }
    if (pidfd_ >= 0) ::close(pidfd_);
    if (out_ >= 0) ::close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0 && pidfd_ >= 0; }
  bool Running() const { return Started() && !reaped_; }

  // The signal goes to this process or nowhere: never to a number reused.
  void Signal(int sig) {
    if (Running()) ::syscall(SYS_pidfd_send_signal, pidfd_, sig, nullptr, 0);
  }

  // Reads the standard output until it holds text; false when the program
  // closed it first or the time ran out.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) return false;
      output_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // Waits for the end (woken by it, not by a clock); false when the time ran out.
  bool Wait(std::chrono::milliseconds limit) {
    if (!Started()) return false;
    if (reaped_) return true;
    pollfd p{pidfd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    if (::waitpid(pid_, &status_, 0) != pid_) return false;
    reaped_ = true;
    return true;
  }

  // As a shell reports it: the exit code, or 128 + the signal that ended it.
  int ExitCode() const {
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int out_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  std::string output_;
};

}  // namespace testing_support
