// The order of the show, from the start-up checks to the end screen.
#pragma once

[[noreturn]] void RunDemo();
[[noreturn]] void ExitDemo();

// The state of a freshly started program: globals zero, VGA as at power-on,
// the clock from the host's time of day, the fire's generator at seed 0.
void ResetProgramState();

// Runs the whole program on the current host and returns its exit code.
int RunProgram();
