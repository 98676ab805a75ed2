#include "effects/burning_credits.h"

void RunBurningCredits() {}
