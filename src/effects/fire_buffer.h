// The field of heat cells behind the burning credits.
#pragma once

#include <cstdint>

extern uint32_t RandomSeed;  // seeded 0 at program start, never reseeded

uint16_t RandomBelow(uint16_t n);
