// The finale: the credits rise out of the fire one word at a time, are burnt
// into it and carried away, on two pages drawn in turn, until Escape lets the
// fire die out with the music.
#pragma once

#include <cstdint>

#include "effects/credits_table.h"
#include "effects/fire_buffer.h"
#include "music/player.h"

inline constexpr int16_t kBurnTick = 39;      // the word is burnt into the fire in this tick
inline constexpr int16_t kNextWordTick = 40;  // the next word is taken after this many ticks
inline constexpr int16_t kWordLength = 60;    // ticks per word
inline constexpr int16_t kEndingPairs = 31;
inline constexpr int16_t kTextLine = 120;
inline constexpr int kTextRow = 36;  // fire row of the text's top glyph row

struct BurningCreditsState {
  bool EndingFlag = false;  // a key was seen: no more sparks, no more credits
  bool BurnFlag = false;    // glyphs go into the fire instead of onto the page
  uint8_t Page = 0;
  uint8_t CreditIndex = 1;  // 1..65
  uint8_t FadeVolume = kFullVolume;
  int16_t WordTicks = 0;  // 0..59 into the current word
  FireBuffer Fire = {};
};

void RunBurningCredits();
void InitBurningCredits(BurningCreditsState& s);
void DrawFireGlyph(BurningCreditsState& s, int16_t x, int16_t y, uint8_t ch);
void DrawFireText(BurningCreditsState& s, int16_t x, int16_t y, const CreditWord& text);
void DrawCreditWord(BurningCreditsState& s, uint8_t n);
void AdvanceCredits(BurningCreditsState& s);

// One tick drawn on page 0 or 1, shown at the next retrace.
void RunCreditsTick(BurningCreditsState& s, uint8_t page);
// The bookkeeping after each pair of ticks: the fade, the key check, the end.
// True when the effect is over.
bool EndCreditsPair(BurningCreditsState& s);
