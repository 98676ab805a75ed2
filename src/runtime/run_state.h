// Everything one run of the program keeps between its steps, in one record:
// a new run starts from RunState{} (ResetProgramState), so nothing can carry
// over from the run before. The show's shared globals keep the names the
// effects read them by; they are names for fields of this record. The VGA
// model and the clock start afresh through ResetVga and ClockInit, the heap
// buffers with their effects.
#pragma once

#include <cstdint>

struct RunState {
  // The show's shared globals.
  bool MusicEnabled = false;
  bool FastMachine = false;
  uint8_t LastKey = 0;
  int16_t TransitionStep = 0;
  uint32_t RandomSeed = 0;  // the fire's generator: seeded 0, never reseeded
  int MusicStatus = 0;
  // The start-up checks': the last speed measurement.
  uint8_t SpeedDigits[4] = {};
  uint16_t SpeedScore = 0;
  // The module player's own: a module is playing.
  bool MusicPlaying = false;
  // The end path's: the machine must be put back; a report is being written.
  bool ShowBegun = false;
  bool InFailure = false;
  // The platform's: observable calls so far, and at the last cue poll.
  uint64_t PlatformCalls = 0;
  uint64_t CallsAtLastPoll = 0;
  bool PolledBefore = false;
};

extern RunState ThisRun;
