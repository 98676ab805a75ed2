// The title picture of the crew: a chrome logo over a ray-traced scene.
#pragma once

#include <cstddef>

#include "picture.h"

namespace mkdata {

// Pixels of the picture must come out below this size (header, data and
// trailer), so that the encoder can reach it by splitting runs.
IndexedPicture IntroPicture(size_t byteBudget);

}  // namespace mkdata
