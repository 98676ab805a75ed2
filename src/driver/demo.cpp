/*
 * Plays the effects in one fixed order on the current host. RunProgram resets the shared state,
 * then lets RunToEnd turn the way RunDemo ends into an exit code. RunDemo never returns: its last
 * step, ExitDemo, leaves through EndProgram.
 */
#include "driver/demo.h"

#include <string>

#include "driver/end_screen.h"
#include "driver/startup.h"
#include "effects/burning_credits.h"
#include "effects/dot_field.h"
#include "effects/dot_picture_wave.h"
#include "effects/intro.h"
#include "effects/morph_cloud.h"
#include "effects/title_words.h"
#include "host/host.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "runtime/errors.h"
#include "runtime/globals.h"

void ResetProgramState() {
  // Assigned in place, so references bound to its fields, such as SpeedScore, stay valid.
  ThisRun = RunState{};
  ResetVga();
  host::TheHost().SetEscapeFilter(false);
  ClockInit();
}

void RunDemo() {
  host::Host& h = host::TheHost();
  StartupChecks();
  BeginShow();
  h.Mark("intro");
  RunIntro();
  h.Mark("title words");
  RunTitleWords();
  InitMode13();
  h.Mark("dot field");
  RunDotField();
  ClockRestore();
  ClockReset();
  h.Mark("dot-picture wave");
  RunDotPictureWave();
  h.Mark("morph cloud");
  RunMorphCloud();
  InitPlanarMode();
  h.Mark("burning credits");
  RunBurningCredits();
  h.Mark("end");
  ExitDemo();
}

void ExitDemo() {
  // Music stopped, screen cleared, text mode, time of day, keyboard handler.
  EndShow(ShowEnd::Exit);
  // The closing text waits for a key.
  GetKey();
  host::Host& h = host::TheHost();
  for (const EndScreenLine& line : EndScreen) {
    // Copied by count, not up to a zero: 78 characters plus CR LF give 80 bytes.
    const int rc = h.ConsoleWrite(std::string(line.text, line.length) + "\r\n");
    if (rc != 0) RunTimeError(rc, "write to the console");
  }
  EndProgram(0);
}

int RunProgram() {
  ResetProgramState();
  return RunToEnd(RunDemo);
}
