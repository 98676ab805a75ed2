#include "effects/fire_buffer.h"

uint32_t RandomSeed = 0;

uint16_t RandomBelow(uint16_t n) {
  RandomSeed = RandomSeed * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(RandomSeed) * n) >> 32);
}
