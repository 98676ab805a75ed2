#include "driver/demo.h"

#include <new>
#include <string>

#include "driver/end_screen.h"
#include "driver/errors.h"
#include "driver/globals.h"
#include "driver/startup.h"
#include "effects/burning_credits.h"
#include "effects/dot_field.h"
#include "effects/dot_picture_wave.h"
#include "effects/fire_buffer.h"
#include "effects/intro.h"
#include "effects/morph_cloud.h"
#include "effects/title_words.h"
#include "host/exit_codes.h"
#include "host/host.h"
#include "music/player.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

void ResetProgramState() {
  ResetVga();
  MusicEnabled = false;
  FastMachine = false;
  LastKey = 0;
  TransitionStep = 0;
  RandomSeed = 0;
  MusicStatus = 0;
  SetShowStarted(false);
  host::TheHost().SetEscapeFilter(false);
  ClockInit();
}

void RunDemo() {
  host::Host& h = host::TheHost();
  StartupChecks();
  SetShowStarted(true);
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
  StopMusic();
  ClearAllPages();
  WaitRetrace();
  SetTextMode();
  ClockRestore();
  RemoveKeyboardHandler();
  SetShowStarted(false);
  GetKey();
  host::Host& h = host::TheHost();
  for (const EndScreenLine& line : EndScreen) {
    const int rc = h.ConsoleWrite(std::string(line.text, line.length) + "\r\n");
    if (rc != 0) RunTimeError(rc, "write to the console");
  }
  EndProgram(0);
}

int RunProgram() {
  ResetProgramState();
  try {
    RunDemo();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  } catch (const host::QuitRequest& quit) {
    // Window closed or signal: put the machine back at once, no end screen.
    if (ShowStarted()) RestoreMachine(false);
    return quit.exitCode;
  } catch (const std::bad_alloc&) {
    // A buffer the heap could not give: the run-time error report, as for
    // any failed operation (203, heap overflow).
    try {
      RunTimeError(host::exit_code::kHeapOverflow, "allocation of a buffer");
    } catch (const ProgramEnd& end) {
      return end.exitCode;
    }
  }
}
