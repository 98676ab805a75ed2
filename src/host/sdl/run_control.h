// What the main thread (the show and its window) shares with the threads
// beside it: the signal watcher and the terminal reader ask it to end, and
// the watcher must know whether the main thread is stuck in the display.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/sdl/terminal.h"

namespace host::sdl {

struct RunControl {
  std::atomic<int> quitCode{-1};  // the first request wins
  std::atomic<int64_t> stoppedNs{0};
  // Calls into the display library made by the main thread, begun and
  // ended: while they differ, the main thread is inside one.
  std::atomic<uint64_t> displayCallsBegun{0};
  std::atomic<uint64_t> displayCallsEnded{0};

  // From any thread, and safe in a signal handler: wakes the main thread
  // out of any wait it is in.
  void RequestQuit(int code) {
    int none = -1;
    quitCode.compare_exchange_strong(none, code);
    terminal::Wake();
  }
  bool QuitRequested() const { return quitCode.load() >= 0; }
};

// Around every call that may wait on the display server (drawing, events,
// opening and closing the window): a server that stopped answering leaves
// the main thread inside one, and only then may a quit signal end the
// program without the show's own way out.
class DisplayCall {
 public:
  explicit DisplayCall(RunControl& c) : c_(c) { c_.displayCallsBegun.fetch_add(1); }
  ~DisplayCall() { c_.displayCallsEnded.fetch_add(1); }
  DisplayCall(const DisplayCall&) = delete;
  DisplayCall& operator=(const DisplayCall&) = delete;

 private:
  RunControl& c_;
};

}  // namespace host::sdl
