#include "host/sdl/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "host/key_rules.h"

namespace host::terminal {

namespace {

struct termios gSaved;
volatile sig_atomic_t gHaveSaved = 0;
int gWakePipe[2] = {-1, -1};

// The mode the program wants the terminal in; a stop puts the terminal's own
// mode back and a continue brings this one again.
enum Mode : int { kOwnMode, kQuestionMode, kShowMode };
std::atomic<int> gMode{kOwnMode};

// A lone Escape and the start of a key's escape sequence look alike; the rest
// of a sequence follows within a few milliseconds.
constexpr int kSequenceGapMs = 30;

void MakeWakePipe() {
  if (gWakePipe[0] >= 0) return;
  if (::pipe2(gWakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    gWakePipe[0] = gWakePipe[1] = -1;
  }
}

void DrainWakePipe() {
  char buf[64];
  while (gWakePipe[0] >= 0 && ::read(gWakePipe[0], buf, sizeof buf) > 0) {
  }
}

// Raw and silent. VMIN stays 1 in every mode: a shell that reads the
// terminal while the program is stopped from outside (SIGSTOP, which cannot
// be caught) would take a read of nothing for end of input and end. Reads
// here are always preceded by a poll, so they never block.
struct termios ModeFor(int mode) {
  struct termios raw = gSaved;
  if (mode == kOwnMode) return raw;
  // Signals stay on, so Ctrl+C still ends the program and Ctrl+Z stops it.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (mode == kShowMode) {
    // Ctrl+S would hold the end screen's output and Ctrl+\ would leave a
    // core dump: during the show they are plain bytes like other keys.
    raw.c_iflag &= static_cast<tcflag_t>(~IXON);
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  }
  return raw;
}

void Enter(int mode) {
  if (!gHaveSaved) return;
  gMode.store(mode);
  const struct termios t = ModeFor(mode);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

bool InForeground() {
  return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

// True while the terminal still has the program's mode, not one a shell set.
bool StillInMode(int mode) {
  struct termios now {};
  const struct termios want = ModeFor(mode);
  return ::tcgetattr(STDIN_FILENO, &now) == 0 && now.c_lflag == want.c_lflag && now.c_iflag == want.c_iflag &&
         now.c_cc[VMIN] == want.c_cc[VMIN] && now.c_cc[VQUIT] == want.c_cc[VQUIT];
}

// True when another byte arrives on stdin within ms milliseconds.
bool MoreInputWithin(int ms) {
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

void DiscardPendingInput() {
  char buf[64];
  while (MoreInputWithin(kSequenceGapMs / 3)) {
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) return;
  }
}

ReadResult ReadOne(KeyEntry& key, int alsoFd, int timeoutMs) {
  for (;;) {
    // A negative descriptor is left out by poll.
    struct pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}, {alsoFd, POLLIN, 0}};
    const int n = ::poll(fds, 3, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadResult::EndOfInput;
    }
    if (n == 0) return ReadResult::Woken;
    if (gWakePipe[0] >= 0 && (fds[1].revents & POLLIN)) {
      DrainWakePipe();
      return ReadResult::Woken;
    }
    if (alsoFd >= 0 && fds[2].revents != 0) return ReadResult::Woken;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      if (fds[0].revents & POLLNVAL) return ReadResult::EndOfInput;
      unsigned char c = 0;
      const ssize_t got = ::read(STDIN_FILENO, &c, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return ReadResult::EndOfInput;
      if (c == 27 && gHaveSaved && MoreInputWithin(kSequenceGapMs)) {
        // An arrow or function key of the terminal, not the Escape key.
        DiscardPendingInput();
        continue;
      }
      key = KeyForCharacter(static_cast<char>(c));
      return ReadResult::Key;
    }
  }
}

// Feeds what the terminal holds right now through the scanner. False once
// the terminal has gone (hung up or failed).
bool ReadThrough(EscapeScanner& scanner, const std::function<void()>& onEscape) {
  unsigned char buf[64];
  // A signal's restore may have put line mode back under the reader, where a
  // read blocks: read only what poll shows waiting.
  while (MoreInputWithin(0)) {
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;  // readable, yet nothing: the terminal hung up
    for (ssize_t i = 0; i < got; ++i) {
      if (ScanByte(scanner, buf[i])) onEscape();
    }
  }
  return true;
}

void ReaderLoop(int stopFd, const std::function<void()>& onEscape) {
  pthread_setname_np(pthread_self(), "terminal");
  EscapeScanner scanner;
  bool terminalOpen = true;
  for (;;) {
    // A negative descriptor is left out by poll: a gone terminal is not polled.
    struct pollfd fds[2] = {{terminalOpen ? STDIN_FILENO : -1, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, ScanWaiting(scanner) ? kSequenceGapMs : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) {
      if (ScanGap(scanner)) onEscape();
      continue;
    }
    if (terminalOpen && (fds[0].revents & POLLIN)) terminalOpen = ReadThrough(scanner, onEscape);
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) terminalOpen = false;
    if (fds[1].revents & POLLIN) {
      // Bytes typed up to the moment the filter goes off belong to the show.
      if (terminalOpen) ReadThrough(scanner, onEscape);
      if (ScanGap(scanner)) onEscape();
      return;
    }
  }
}

}  // namespace

bool ScanByte(EscapeScanner& s, uint8_t byte) {
  using State = EscapeScanner::State;
  constexpr uint8_t kEsc = 27;
  switch (s.state) {
    case State::Ground:
      if (byte == kEsc) s.state = State::Escape;
      return false;
    case State::Escape:
      // A second Escape shows that the first stood alone (a held key repeats).
      if (byte == kEsc) return true;
      // '[' and 'O' begin a key's sequence; any other byte is Alt+key.
      s.state = byte == '[' ? State::Csi : byte == 'O' ? State::Ss3 : State::Ground;
      return false;
    case State::Csi:
      // Parameters and intermediates lie in 0x20..0x3F; the byte after them ends it.
      if (byte == kEsc) {
        s.state = State::Escape;
      } else if (byte < 0x20 || byte >= 0x40) {
        s.state = State::Ground;
      }
      return false;
    case State::Ss3:
      s.state = byte == kEsc ? State::Escape : State::Ground;
      return false;
  }
  return false;
}

bool ScanGap(EscapeScanner& s) {
  const bool lone = s.state == EscapeScanner::State::Escape;
  s.state = EscapeScanner::State::Ground;  // a sequence cut short is dropped
  return lone;
}

bool ScanWaiting(const EscapeScanner& s) {
  return s.state != EscapeScanner::State::Ground;
}

bool StartEscapeReader(EscapeReader& r, std::function<void()> onEscape) {
  if (r.thread.joinable()) return false;
  if (::pipe2(r.stopPipe, O_CLOEXEC) != 0) {
    r.stopPipe[0] = r.stopPipe[1] = -1;
    return false;
  }
  Enter(kShowMode);
  r.thread = std::thread(ReaderLoop, r.stopPipe[0], std::move(onEscape));
  return true;
}

void StopEscapeReader(EscapeReader& r) {
  if (!r.thread.joinable()) return;
  const char b = 1;
  [[maybe_unused]] const ssize_t w = ::write(r.stopPipe[1], &b, 1);
  r.thread.join();
  for (int& fd : r.stopPipe) {
    ::close(fd);
    fd = -1;
  }
  Restore();
}

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open takes the lowest free descriptor, which is fd itself.
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

void Init() {
  MakeWakePipe();
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &gSaved) == 0) gHaveSaved = 1;
  // The last line of defence: a library that ends the process with exit().
  static bool registered = false;
  if (!registered) registered = std::atexit(Restore) == 0;
}

void Restore() {
  const int mode = gMode.exchange(kOwnMode);
  if (!gHaveSaved) return;
  if (InForeground()) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    return;
  }
  // In the background (stopped from outside, then bg): the terminal is the
  // shell's, unless the program's mode is still on it. Then its own mode is
  // put back, with SIGTTOU held off, which would stop instead of end us.
  if (mode == kOwnMode || !StillInMode(mode)) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Suspend() {
  // The program's mode stays remembered for the continue.
  if (gHaveSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  ::raise(SIGSTOP);
}

void Resume() {
  const int mode = gMode.load();
  // Continued in the background (bg), the terminal is the shell's: the mode
  // comes back with fg, which continues the program again.
  if (!gHaveSaved || mode == kOwnMode || !InForeground()) return;
  const struct termios t = ModeFor(mode);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
  // The show may have ended meanwhile and put the terminal's own mode back.
  if (gMode.load() == kOwnMode) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

ReadResult ReadKey(KeyEntry& key, int alsoFd, int timeoutMs) {
  MakeWakePipe();
  // Set once for a whole run of keys: switched back after every key, a paste
  // would be echoed as it arrives between two reads.
  if (gMode.load() != kQuestionMode) Enter(kQuestionMode);
  return ReadOne(key, alsoFd, timeoutMs);
}

int WakeFd() {
  MakeWakePipe();
  return gWakePipe[0];
}

void DrainWake() {
  DrainWakePipe();
}

EscapeReader::~EscapeReader() {
  StopEscapeReader(*this);
}

void Wake() {
  if (gWakePipe[1] < 0) return;
  const char b = 1;
  const int saved = errno;
  [[maybe_unused]] const ssize_t w = ::write(gWakePipe[1], &b, 1);
  errno = saved;
}

}  // namespace host::terminal
