/*
 * Gives storage to the show's shared state, which ResetProgramState clears.
 */
#include "driver/globals.h"

bool MusicEnabled = false;
bool FastMachine = false;
uint8_t LastKey = 0;
int16_t TransitionStep = 0;
