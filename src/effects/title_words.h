// The sixteen title words after the intro: each one centred in large
// letters on its cue, over a background that brightens and fades.
#pragma once

#include <cstdint>
#include <string_view>

struct TitleCue {
  uint8_t minutes, seconds, hundredths;
};

extern const std::string_view TitleWords[16];  // words 1..16 at [0..15]
extern const TitleCue TitleCues[16];

// The left edge that centres a word of the given length.
uint16_t TitleWordX(size_t length);

void RunTitleWords();
