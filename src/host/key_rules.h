// Keys as the PC keyboard reports them, shared by every machine.
#pragma once

#include <cstddef>

#include "host/host.h"

namespace host {

inline constexpr size_t kKeyBufferSize = 15;  // the BIOS ring holds 15 keys

inline constexpr KeyEntry kEscapeKey = {27, 1};

// The terminal key for a character of an answer script ("\x1b" is Escape).
KeyEntry KeyForCharacter(char c);

}  // namespace host
