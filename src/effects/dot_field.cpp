#include "effects/dot_field.h"

void RunDotField() {}
