#include "driver/errors.h"

#include <cstdio>

#include "host/host.h"
#include "music/player.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

const char* const ErrorTable[19] = {
    "DAS IST MEIN FEHLERCODE !",
    "Senseless abort ! WHY ???",
    " is anywhere decomposed in the hardarea ! (KIA)",
    "Boot again without the fucking EMM-SLOWDOWNMODE !",
    " is not the original !",
    " give us no access !",
    " has a bullshitty handle !",
    ("Mystic hardware-morphing to a ugly incompatibel INTEL-clon from the other side  of your screen ! (YOU "
     "LOSE THE CONTROL)"),
    " becomes not enough RAM ! Free your mind !",
    "9",
    " owns a very bad environment !",
    " owns a mad format (MADE by CHAOS) !",
    "12",
    "13",
    "14",
    "15",
    "16",
    "17",
    " is anywhere decomposed in the hardarea ! (KIA)",
};

namespace {
bool gShowStarted = false;
bool gInRunTimeError = false;
}  // namespace

void EndProgram(int exitCode) {
  throw ProgramEnd{exitCode};
}

void SetShowStarted(bool started) {
  gShowStarted = started;
}
bool ShowStarted() {
  return gShowStarted;
}

void FatalError(uint8_t code, std::string_view name) {
  WaitRetrace();
  SetTextMode();
  std::string message(name);
  message += ErrorTable[code <= 18 ? code : 0];
  if (message.size() > 255) message.resize(255);
  const int rc = host::TheHost().ConsoleWrite(message);
  if (rc != 0) RunTimeError(rc, "write to the console");
  // The original ended with exit code 0 after every message; the error's own
  // code tells a calling script what went wrong.
  EndProgram(code);
}

void RestoreMachine(bool wait) {
  // The display shows the show's own pictures up to this moment (a run cut
  // short inside a wait has not scanned them out yet), not the text mode.
  PlatformNow();
  gShowStarted = false;
  StopMusic();
  if (wait) {
    ClearAllPages();
    WaitRetrace();
  }
  SetTextMode();
  ClockRestore();
  RemoveKeyboardHandler();
}

void RunTimeError(int code, const std::string& place) {
  if (!gInRunTimeError) {
    gInRunTimeError = true;
    if (gShowStarted) {
      try {
        RestoreMachine(true);
      } catch (const host::QuitRequest&) {
        RestoreMachine(false);
      }
    }
    char number[8];
    std::snprintf(number, sizeof number, "%03d", code % 1000);
    const std::string report = std::string("Runtime error ") + number + " at " + place + ".\r\n";
    host::TheHost().ConsoleWrite(report);
    gInRunTimeError = false;
  }
  EndProgram(code);
}
