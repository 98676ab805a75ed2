#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/virtual_host.h"

namespace host::terminal {

namespace {

struct termios gSaved;
volatile sig_atomic_t gHaveSaved = 0;
int gWakePipe[2] = {-1, -1};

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

void EnterRawMode() {
  if (!gHaveSaved) return;
  struct termios raw = gSaved;
  // Signals stay on, so Ctrl+C still ends the program from the question.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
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

ReadResult ReadOne(KeyEntry& key) {
  for (;;) {
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
    const int n = ::poll(fds, gWakePipe[0] >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadResult::EndOfInput;
    }
    if (gWakePipe[0] >= 0 && (fds[1].revents & POLLIN)) {
      DrainWakePipe();
      return ReadResult::Woken;
    }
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

}  // namespace

void Init() {
  MakeWakePipe();
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &gSaved) == 0) gHaveSaved = 1;
}

void Restore() {
  if (gHaveSaved) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

ReadResult ReadKey(KeyEntry& key) {
  MakeWakePipe();
  EnterRawMode();
  const ReadResult r = ReadOne(key);
  Restore();
  return r;
}

void Wake() {
  if (gWakePipe[1] < 0) return;
  const char b = 1;
  const int saved = errno;
  [[maybe_unused]] const ssize_t w = ::write(gWakePipe[1], &b, 1);
  errno = saved;
}

}  // namespace host::terminal
