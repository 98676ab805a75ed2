// The 13 lines of code page 437 text printed when the show is over.
#pragma once

#include <cstdint>

struct EndScreenLine {
  uint8_t length;
  char text[79];  // 78 characters and a terminating zero
};
extern const EndScreenLine EndScreen[13];
