#include "effects/title_words.h"

void RunTitleWords() {}
