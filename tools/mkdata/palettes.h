// The palettes that the effects load straight from the data file.
#pragma once

#include "palette.h"

namespace mkdata {

// Dot field: entry c lights a dot at depth 2 (170 - c); colours 20..170 run
// from the far end of the tunnel (dim blue) to the nearest dots (white).
Palette DotFieldPalette();

// Fire: heat 0..255 through deep red, orange and yellow to white.
Palette FirePalette();

}  // namespace mkdata
