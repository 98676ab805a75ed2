#include "effects/morph_cloud.h"

void RunMorphCloud() {}
