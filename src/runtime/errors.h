// How the program ends, whatever ends it: the plain exit, the run-time error
// report for a failed file or console operation, a quit (the window closed,
// a signal). Each unwinds to RunToEnd, which returns the exit code. Once the
// show has begun, an end puts the machine back first, through the restore
// steps the units that change the machine register: one end path for all.
#pragma once

#include <functional>
#include <string>

struct ProgramEnd {
  int exitCode = 0;
};

[[noreturn]] void EndProgram(int exitCode);

// Runs show to its end and returns the exit code.
int RunToEnd(const std::function<void()>& show);

// What the restore steps are told about the end.
enum class ShowEnd {
  Exit,     // the end screen follows: an orderly end
  Failure,  // a report follows; the display shows the show's pictures up to now
  Quit,     // nothing follows and nothing may wait
};
// The parts of the machine the show changes, put back in this order (Display:
// the frames scanned out up to now are handed over before anything changes).
enum class RestoreStep { Display, Music, Screen, Clock, Keyboard, Count };
using RestoreFn = void (*)(ShowEnd how);
// Called once per step, from a unit's static initialiser; returns true.
bool RegisterRestoreStep(RestoreStep step, RestoreFn fn);

// From here on an end puts the machine back.
void BeginShow();
bool ShowBegun();
// Puts the machine back (every step, in order) and ends the show's part of
// the run; the end screen or report comes after.
void EndShow(ShowEnd how);

// "Runtime error NNN at PLACE." and exit code NNN, the machine put back first.
[[noreturn]] void RunTimeError(int code, const std::string& place);
// The same end with a message of its own.
[[noreturn]] void EndWithMessage(const std::string& line, int exitCode);
