#include "effects/title_words.h"

#include "driver/demo.h"
#include "platform/clock.h"
#include "platform/glyph_text.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/vga.h"

// "]" followed by "[" or "\" are cells of their own on the glyph sheet.
const std::string_view TitleWords[16] = {
    "ZELTRAX ][", "PRESENTS", "A",      "PREVIEW", "TO", "HER", "FIRST",       "DEMO",
    "CALLED",     "VORKANT",  "COMING", "UP",      "TO", "THE", "TRELLIC ]\\", "SEE NOW",
};

// Compared field by field: word 1 still runs at 0:08.60, so word 2 waits for
// the next time the hundredths reach 60 as well, about 0:09.60.
const TitleCue TitleCues[16] = {
    {0, 7, 70}, {0, 8, 60},  {0, 11, 50}, {0, 13, 50}, {0, 15, 50}, {0, 17, 50}, {0, 19, 30}, {0, 21, 30},
    {0, 23, 0}, {0, 24, 80}, {0, 26, 70}, {0, 28, 60}, {0, 30, 40}, {0, 32, 30}, {0, 34, 0},  {0, 35, 90},
};

uint16_t TitleWordX(size_t length) {
  return static_cast<uint16_t>(static_cast<uint16_t>(319u - 24u * length) >> 1);
}

namespace {

struct TitleWordsState {
  int word = 1;
  uint16_t x = 0;
};

void ShowWord(TitleWordsState& s) {
  const std::string_view text = TitleWords[s.word - 1];
  const TitleCue& cue = TitleCues[s.word - 1];
  s.x = TitleWordX(text.size());
  while (!ClockReached(cue.minutes, cue.seconds, cue.hundredths)) {
  }
  ClearPage(0);
  SetWriteModeLatch();
  FadeBackgroundUp();
  DrawGlyphText(static_cast<int16_t>(s.x), 70, text);
  FadeBackgroundDown();
  WaitRetraces(30);
  SetWriteModeNormal();
}

}  // namespace

void RunTitleWords() {
  TitleWordsState s;
  SetPaletteEntry(2, 56, 56, 56);
  for (s.word = 1; s.word <= 16; ++s.word) {
    // The keyboard is looked at only here, never during a word or its cue wait.
    if (KeyAbortPressed()) ExitDemo();
    ShowWord(s);
  }
  ClearAllPages();
}
