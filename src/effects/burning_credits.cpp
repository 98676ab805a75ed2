#include "effects/burning_credits.h"

#include <bit>
#include <cstring>

#include "music/module_header.h"
#include "music/player.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "runtime/globals.h"

namespace {

// The shared TransitionStep is here the pairs of frames drawn since the
// ending began.
int16_t& EndingPairs = TransitionStep;

constexpr uint8_t kFadePerPair = 5;

}  // namespace

void InitBurningCredits(BurningCreditsState& s) {
  if (MusicEnabled) RestoreModuleHeader(layout::kModule3Header, layout::kModule3Name, false);
  for (uint8_t v = 1; v <= kFullVolume; ++v) SetMusicVolume(v, v, v, v);
  std::memset(s.Fire, 0, sizeof s.Fire);
  PaletteBlock firePalette;
  ReadPalette(firePalette, layout::kGfxName, layout::kFirePalette);
  SetPaletteBlock(firePalette, 0, 255);
  SetWriteModeNormal();
  s.WordTicks = 0;
  s.CreditIndex = 1;
  s.BurnFlag = false;
  EndingPairs = 0;
  s.EndingFlag = false;
  s.FadeVolume = kFullVolume;
}

void DrawFireGlyph(BurningCreditsState& s, int16_t x, int16_t y, uint8_t ch) {
  const uint8_t* glyph = RomFont + 8 * ch;
  for (int r = 0; r < 8; ++r) {
    // Only the set pixels do anything: the leftmost one is taken and cleared
    // in turn, so they come left to right as bit 7 - c is tested.
    for (uint8_t bits = glyph[r]; bits != 0;) {
      const int c = std::countl_zero(bits);
      bits = static_cast<uint8_t>(bits & ~(0x80u >> c));
      const int16_t column = static_cast<int16_t>((x + 4 * c) / 4);
      // The row ignores y: every word is written at line 120, where row 36 is shown.
      uint8_t& cell = s.Fire[column][kTextRow + r];
      // The cell as the word shows it in this tick: brighter while it rises.
      auto value = [&]() -> uint16_t {
        return static_cast<uint16_t>(s.WordTicks < kNextWordTick ? cell + s.WordTicks : cell);
      };
      if (s.BurnFlag) {
        // Once for each of the block's four lines. Wraps: at tick 39 each
        // line adds 78, so a hot cell can come out cold.
        for (int k = 0; k < 4; ++k) cell = static_cast<uint8_t>(value() + s.WordTicks);
      } else {
        // The cell does not change while it is drawn: the same byte on the
        // block's four lines.
        const uint16_t shown = value();
        const uint16_t offset = static_cast<uint16_t>((y + 4 * r) * 80 + column);
        StoreByteColumn(DrawSegment, offset, shown > 255 ? 255 : static_cast<uint8_t>(shown), 4);
      }
    }
  }
}

void DrawFireText(BurningCreditsState& s, int16_t x, int16_t y, const CreditWord& text) {
  for (int i = 0; i < text.length; ++i) {
    DrawFireGlyph(s, static_cast<int16_t>(x + 32 * i), y, static_cast<uint8_t>(text.text[i]));
  }
}

void DrawCreditWord(BurningCreditsState& s, uint8_t n) {
  const CreditWord& word = CreditsTable[n];
  DrawFireText(s, static_cast<int16_t>(160 - 16 * word.length), kTextLine, word);
}

void AdvanceCredits(BurningCreditsState& s) {
  DrawCreditWord(s, s.CreditIndex);
  s.BurnFlag = false;
  ++s.WordTicks;
  if (s.WordTicks == kNextWordTick) {
    ++s.CreditIndex;
    if (s.CreditIndex > kCreditCount) s.CreditIndex = 1;
  }
  if (s.WordTicks == kWordLength) s.WordTicks = 0;
}

void RunCreditsTick(BurningCreditsState& s, uint8_t page) {
  s.Page = page;
  SetDrawPage(page);
  CoolFire(s.Fire);
  ScrollFire(s.Fire);
  if (!s.EndingFlag) AddSparks(s.Fire);
  BlurFire(s.Fire);
  // Tested during the ending too; WordTicks is frozen at an even value then, so it never fires.
  if (s.WordTicks == kBurnTick) {
    s.BurnFlag = true;
    DrawCreditWord(s, s.CreditIndex);
  }
  RenderFire(s.Fire);
  if (!s.EndingFlag) AdvanceCredits(s);
  ShowPage(page);
  WaitRetrace();
}

bool EndCreditsPair(BurningCreditsState& s) {
  if (s.EndingFlag) {
    ++EndingPairs;
    s.FadeVolume = static_cast<uint8_t>(s.FadeVolume - kFadePerPair);
    SetMusicVolume(s.FadeVolume, s.FadeVolume, s.FadeVolume, s.FadeVolume);
  }
  // The key stays in the buffer, so this repeats after every later pair.
  if (KeyAbortPressed()) {
    s.EndingFlag = true;
    for (int x = 0; x < 80; ++x) {
      s.Fire[x][kSparkRow - 1] = 0;
      s.Fire[x][kSparkRow] = 0;
    }
  }
  return EndingPairs == kEndingPairs;
}

void RunBurningCredits() {
  BurningCreditsState s;
  InitBurningCredits(s);
  CopyRomFont();
  do {
    RunCreditsTick(s, 0);
    RunCreditsTick(s, 1);
  } while (!EndCreditsPair(s));
}
