// The colours the BIOS loads with mode 13h.
#pragma once

#include <cstdint>

extern const uint8_t kDefaultPalette[256][3];
