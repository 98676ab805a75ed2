#include "runtime/errors.h"

#include <cstdio>
#include <new>

#include "host/exit_codes.h"
#include "host/host.h"
#include "runtime/run_state.h"

namespace {

RestoreFn gRestoreSteps[static_cast<int>(RestoreStep::Count)] = {};

void RunRestoreSteps(ShowEnd how) {
  for (RestoreFn step : gRestoreSteps) {
    if (step) step(how);
  }
}

// A failure may come in a wait, and putting the machine back waits too: a
// quit during that wait still gets the machine back, without waiting.
void RestoreForFailure() {
  if (!ThisRun.ShowBegun) return;
  ThisRun.ShowBegun = false;
  try {
    RunRestoreSteps(ShowEnd::Failure);
  } catch (const host::QuitRequest&) {
    RunRestoreSteps(ShowEnd::Quit);
  }
}

}  // namespace

void EndProgram(int exitCode) {
  throw ProgramEnd{exitCode};
}

bool RegisterRestoreStep(RestoreStep step, RestoreFn fn) {
  gRestoreSteps[static_cast<int>(step)] = fn;
  return true;
}

void BeginShow() {
  ThisRun.ShowBegun = true;
}
bool ShowBegun() {
  return ThisRun.ShowBegun;
}

void EndShow(ShowEnd how) {
  // Still begun while the steps run: a quit in one of their waits puts the
  // whole machine back from RunToEnd.
  RunRestoreSteps(how);
  ThisRun.ShowBegun = false;
}

int RunToEnd(const std::function<void()>& show) {
  try {
    show();
    return 0;
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  } catch (const host::QuitRequest& quit) {
    // Window closed or signal: put the machine back at once, no end screen.
    if (ThisRun.ShowBegun) {
      ThisRun.ShowBegun = false;
      RunRestoreSteps(ShowEnd::Quit);
    }
    return quit.exitCode;
  } catch (const std::bad_alloc&) {
    // A buffer the heap could not give: the run-time error report, as for
    // any failed operation.
    try {
      RunTimeError(host::exit_code::kHeapOverflow, "allocation of a buffer");
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
  }
}

void EndWithMessage(const std::string& line, int exitCode) {
  if (!ThisRun.InFailure) {
    ThisRun.InFailure = true;
    RestoreForFailure();
    host::TheHost().ConsoleWrite(line);
    ThisRun.InFailure = false;
  }
  EndProgram(exitCode);
}

void RunTimeError(int code, const std::string& place) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code % 1000);
  EndWithMessage(std::string("Runtime error ") + number + " at " + place + ".\r\n", code);
}
