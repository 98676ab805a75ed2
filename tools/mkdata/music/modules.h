// The show's three music modules, composed by our own code.
#pragma once

#include <cstdint>
#include <vector>

namespace music {

// The complete four-channel "M.K." module number 1, 2 or 3, byte for byte,
// exactly as large as its file in the data set (88713, 163985, 89105 bytes).
std::vector<uint8_t> ComposeModule(int number);

}  // namespace music
