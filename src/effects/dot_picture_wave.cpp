#include "effects/dot_picture_wave.h"

void RunDotPictureWave() {}
