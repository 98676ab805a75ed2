// How the program ends: the fatal start-up messages, the run-time error
// report for a failed file or console operation, and the plain exit. Each of
// them unwinds to the program's entry point, which then returns the code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ProgramEnd {
  int exitCode = 0;
};

[[noreturn]] void EndProgram(int exitCode);

// Texts indexed by error code 0..18 (the DOS numbering from 2 on).
extern const char* const ErrorTable[19];

// A start-up failure: the name followed by the code's text on a cleared text
// screen. Ends with the code as exit status.
[[noreturn]] void FatalError(uint8_t code, std::string_view name);

// "Runtime error NNN at PLACE." and exit code NNN. Once the show has begun the
// machine is put back first (music, screen, clock, keyboard).
[[noreturn]] void RunTimeError(int code, const std::string& place);
void SetShowStarted(bool started);
bool ShowStarted();
// Puts the machine back after the show has begun: music stopped, text mode,
// time of day restored, keyboard handler removed. wait: a retrace wait before
// the mode switch, as the normal exit path does it.
void RestoreMachine(bool wait);
