// The terminal the program was started from, as a source of single keys.
// Raw mode (no line editing, no echo) begins with the first key read and
// lasts through the show; the terminal's own mode is put back when the
// show's reader stops, while the program is stopped (Ctrl+Z), and on every
// way out.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "host/host.h"

namespace host::terminal {

// Opens each of stdin, stdout and stderr that is closed on /dev/null, so
// that no file or pipe of the program's takes its number. Call first.
void OpenClosedStandardStreams();

// Remembers the terminal's mode and has exit() put it back. Call once,
// before any other thread starts.
void Init();

// Puts the remembered mode back. Safe inside a signal handler.
void Restore();

// For SIGTSTP: puts the terminal's own mode back and stops the process.
void Suspend();
// For SIGCONT: the program's mode again, if the terminal is ours (foreground).
void Resume();

enum class ReadResult { Key, EndOfInput, Woken };

// Blocks until a key is typed (Key), standard input has ended (EndOfInput),
// or Wake() was called, alsoFd (when not negative) became readable or
// timeoutMs (when not negative) passed (Woken). When stdin is not a terminal
// its bytes are the keys, one by one, so a piped answer works. The terminal
// stays raw and silent after the key, for the next one.
ReadResult ReadKey(KeyEntry& key, int alsoFd = -1, int timeoutMs = -1);

// Makes a ReadKey that is waiting, or the next one, return Woken, and makes
// WakeFd readable. Safe inside a signal handler and from any thread.
void Wake();
// For a wait of the caller's own: readable after Wake() until DrainWake().
int WakeFd();
void DrainWake();

// Sorts the terminal's bytes into Escape presses and the rest. A lone Escape
// byte is the Escape key; the same byte also starts the sequences that arrow
// and function keys send, and Alt+key sends it before the key, so an Escape
// counts only once the next byte shows it stood alone, or none came in time.
struct EscapeScanner {
  enum class State : uint8_t { Ground, Escape, Csi, Ss3 };
  State state = State::Ground;
};

// One byte in; true when it completes an Escape press (the lone one before it).
bool ScanByte(EscapeScanner& s, uint8_t byte);
// No byte came within the gap; true when a lone Escape was waiting.
bool ScanGap(EscapeScanner& s);
// True when the scanner needs ScanGap after a quiet gap to decide.
bool ScanWaiting(const EscapeScanner& s);

// While the show runs the terminal stays raw and silent, and a reader thread
// takes every byte typed: Escape presses go to onEscape, the rest is dropped,
// so nothing reaches the shell afterwards. Piped bytes are taken the same
// way, so a script's Escape ends the show as a typed one does.
struct EscapeReader {
  EscapeReader() = default;
  EscapeReader(const EscapeReader&) = delete;
  EscapeReader& operator=(const EscapeReader&) = delete;
  ~EscapeReader();  // stops the reader
  std::thread thread;
  int stopPipe[2] = {-1, -1};
};
bool StartEscapeReader(EscapeReader& r, std::function<void()> onEscape);
// Takes what is still waiting on the terminal through the filter, stops the
// reader and puts the terminal's mode back. Does nothing when not running.
void StopEscapeReader(EscapeReader& r);

}  // namespace host::terminal
