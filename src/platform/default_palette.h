// The colours the BIOS loads with mode 13h.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::array<uint8_t, 3>, 256> kDefaultPalette;
