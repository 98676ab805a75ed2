// The order of the show, from the start-up checks to the end screen.
#pragma once

[[noreturn]] void RunDemo();
[[noreturn]] void ExitDemo();

// Runs the whole program on the current host and returns its exit code.
int RunProgram();
