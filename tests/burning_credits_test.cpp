#include "effects/burning_credits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/virtual/virtual_host.h"
#include "music/player.h"
#include "platform/clock.h"
#include "platform/vga.h"
#include "resources/layout.h"
#include "runtime/globals.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

// ---- The table ----------------------------------------------------------------

std::string Text(const CreditWord& w) {
  // The length is passed explicitly because a nine-character word fills the text field and leaves
  // no room for a terminator.
  return std::string(w.text, w.length);
}

// Between them the three lists reach each entry from 1 to 65: some are compared in full, the rest
// by length alone.
TEST(CreditsTableTest, FixedWordsAndTheLengthsOfTheNames) {
  struct Fixed {
    int n;
    const char* text;
  };
  const Fixed fixed[] = {{1, "<CODE>"},     {5, "<GFX>"},     {7, "<OBJECTS>"}, {9, "<SOUND>"},
                         {11, "<SYSOP>"},   {12, "PERHAPS?"}, {14, "OF"},       {16, "BBS"},
                         {17, "<SPECIAL>"}, {18, "<THANX>"},  {23, "<GREETS>"}, {34, "SOME"},
                         {35, "PERSONAL"},  {36, "GREETS"},   {37, "GOTO"},     {56, "AND"},
                         {57, "AT LEAST"},  {59, "SORRY"},    {60, "IF WE"},    {61, "FORGOT"},
                         {62, "Y O U"},     {63, "AND NOW"},  {64, "THE END"},  {65, ""}};
  for (const Fixed& f : fixed) EXPECT_EQ(Text(CreditsTable[f.n]), f.text) << f.n;
  // The crew, as the end screen names them.
  EXPECT_EQ(Text(CreditsTable[2]), "MARO");
  EXPECT_EQ(Text(CreditsTable[3]), "QUILON");
  EXPECT_EQ(Text(CreditsTable[4]), "DRAK");
  EXPECT_EQ(Text(CreditsTable[6]), "VESPERA");
  EXPECT_EQ(Text(CreditsTable[8]), "DUSKY");
  EXPECT_EQ(Text(CreditsTable[10]), "TARNIK");
  struct Named {
    int first;
    std::vector<int> lengths;
  };
  // Each row is a run of consecutive entries starting at first: {19, {7, 9, 9, 3}} covers entries
  // 19 to 22.
  const Named named[] = {
      {13, {5}},
      {15, {8}},
      {19, {7, 9, 9, 3}},
      {24, {7, 6, 6, 6, 6, 7, 8, 7, 9, 6}},
      {38, {5, 6, 3, 4, 7, 5, 8, 6, 6, 5, 5, 8, 6, 7, 5, 5, 4, 9}},
      {58, {5}},
  };
  for (const Named& g : named) {
    for (size_t i = 0; i < g.lengths.size(); ++i) {
      EXPECT_EQ(CreditsTable[g.first + static_cast<int>(i)].length, g.lengths[i])
          << g.first + static_cast<int>(i);
    }
  }
  EXPECT_EQ(CreditsTable[20].text[8], '!');
  for (int n = 1; n <= 65; ++n) {
    const CreditWord& w = CreditsTable[n];
    EXPECT_EQ(sizeof w, 10u);
    // Bytes past the length must be zero, so leftover characters in an entry fail here even though
    // Text would not show them.
    for (int i = w.length; i < 9; ++i) EXPECT_EQ(w.text[i], 0) << n;
    for (int i = 0; i < w.length; ++i) EXPECT_LT(static_cast<uint8_t>(w.text[i]), 128) << n;
  }
}

// ---- Drawing and burning --------------------------------------------------------

class CreditsHostTest : public ::testing::Test {
 protected:
  // The font is blanked so that a glyph draws nothing until a test gives it pixels. It is a global
  // array, which is why TearDown has to put the saved copy back for the tests that follow.
  void SetUp() override {
    host::VirtualHostOptions o;
    o.consoleToStdout = false;
    vh_ = std::make_unique<host::VirtualHost>(o);
    hostScope_.emplace(*vh_);
    ResetVga();
    InitPlanarMode();
    SetWriteModeNormal();
    SetDrawPage(0);
    std::memcpy(savedFont_, RomFont, sizeof RomFont);
    std::memset(RomFont, 0, sizeof RomFont);
  }
  void TearDown() override { std::memcpy(RomFont, savedFont_, sizeof RomFont); }
  // 16000 bytes in each plane are one page of 200 lines of 80 bytes. Tests fill it with a value
  // the drawing is not expected to produce, so untouched bytes can be told from written ones.
  static void FillPage(uint8_t v) {
    for (auto& plane : Vga.planes) std::memset(plane, v, 16000);
  }
  std::unique_ptr<host::VirtualHost> vh_;
  std::optional<host::ScopedHost> hostScope_;  // after the host: gone before it
  uint8_t savedFont_[2048];
  BurningCreditsState s_;
};

// Glyph 1: the top-left pixel, pixel (3, 3) and the bottom-right pixel.
void SparseGlyph() {
  // A glyph is eight bytes, one per row, with the leftmost pixel in the top bit. Glyph 1 therefore
  // starts at byte 8, and 0x10 in its row 3 is column 3.
  RomFont[8 + 0] = 0x80;
  RomFont[8 + 3] = 0x10;
  RomFont[8 + 7] = 0x01;
}

TEST_F(CreditsHostTest, GlyphPixelsMapToCellsAndBlocksOfTheTextBand) {
  SparseGlyph();
  s_.Fire[16][36] = 100;
  s_.Fire[19][39] = 50;
  s_.Fire[23][43] = 230;
  struct Case {
    int16_t ticks;
    uint8_t a, b, c;  // the three blocks' colour
  };
  // Growing brighter by WordTicks, limited to 255; from tick 40 on the fire's own value.
  const Case cases[] = {
      {0, 100, 50, 230}, {30, 130, 80, 255}, {38, 138, 88, 255}, {40, 100, 50, 230}, {59, 100, 50, 230}};
  for (const Case& c : cases) {
    FillPage(0xDD);
    s_.WordTicks = c.ticks;
    DrawFireGlyph(s_, 64, 120, 1);
    for (int p = 0; p < 4; ++p) {
      // The whole page is compared, not just the three blocks, so a write outside them fails too.
      // A block is four pixels wide, one in each plane, so the planes must agree.
      for (int offset = 0; offset < 16000; ++offset) {
        const int line = offset / 80, col = offset % 80;
        uint8_t want = 0xDD;
        if (col == 16 && line >= 120 && line <= 123) want = c.a;
        if (col == 19 && line >= 132 && line <= 135) want = c.b;
        if (col == 23 && line >= 148 && line <= 151) want = c.c;
        ASSERT_EQ(Vga.planes[p][offset], want) << "ticks " << c.ticks << " line " << line << " col " << col;
      }
    }
  }
  EXPECT_EQ(s_.Fire[16][36], 100) << "drawing leaves the fire alone";
  // The cell's row does not follow y, but the block does.
  FillPage(0xDD);
  s_.WordTicks = 5;
  DrawFireGlyph(s_, 66, 0, 1);  // (66 + 4c) / 4 rounds down to the same columns
  EXPECT_EQ(Vga.planes[0][0 * 80 + 16], 105);
  EXPECT_EQ(Vga.planes[0][3 * 80 + 16], 105);
  EXPECT_EQ(Vga.planes[0][12 * 80 + 19], 55);
  EXPECT_EQ(Vga.planes[0][120 * 80 + 16], 0xDD);
}

// A set pixel adds 78 for each of the four lines of its cell, 312 in all, which is 56 modulo 256.
// A cell at 1 becomes 57 and, after a second burn, 113.
TEST_F(CreditsHostTest, BurnAddsSeventyEightPerLineAndWraps) {
  SparseGlyph();
  FillPage(0xDD);
  s_.Fire[16][36] = 200;
  s_.Fire[19][39] = 1;
  s_.WordTicks = kBurnTick;
  s_.BurnFlag = true;
  DrawFireGlyph(s_, 64, 120, 1);
  EXPECT_EQ(s_.Fire[16][36], 0) << "200 + 4 * 78 = 512";
  EXPECT_EQ(s_.Fire[19][39], 57);
  EXPECT_EQ(s_.Fire[23][43], 56);
  DrawFireGlyph(s_, 64, 120, 1);
  EXPECT_EQ(s_.Fire[16][36], 56);
  EXPECT_EQ(s_.Fire[19][39], 113);
  EXPECT_EQ(s_.Fire[17][36], 0) << "unset pixels change nothing";
  for (int offset = 0; offset < 16000; ++offset)
    ASSERT_EQ(Vga.planes[0][offset], 0xDD) << "a burn draws nothing";
}

TEST_F(CreditsHostTest, EveryWordIsCentredAndTheEmptyEntryDrawsNothing) {
  // Solid glyphs make each cell under a word change, so the burn marks the word's exact extent in
  // the fire.
  std::memset(RomFont, 0xFF, sizeof RomFont);  // every glyph a solid square
  s_.WordTicks = kBurnTick;
  s_.BurnFlag = true;
  for (uint8_t n = 1; n <= 65; ++n) {
    // Burns add up, so the fire has to start from zero for each entry if 56 is to be the expected
    // value.
    std::memset(s_.Fire, 0, sizeof s_.Fire);
    DrawCreditWord(s_, n);
    const int length = CreditsTable[n].length;
    // 160 - 16 L .. 160 + 16 L - 1 in pixels.
    const int first = 40 - 4 * length, last = 40 + 4 * length - 1;
    for (int x = 0; x <= 80; ++x) {
      for (int y = 0; y <= 60; ++y) {
        const bool under = x >= first && x <= last && y >= 36 && y <= 43;
        ASSERT_EQ(s_.Fire[x][y], under ? 56 : 0) << "entry " << int{n} << " cell " << x << "," << y;
      }
    }
    if (length > 0) {
      // Nine characters, the longest length in the table, reach from cell 4 to cell 75 and stay
      // clear of both edges.
      EXPECT_GE(first, 4);
      EXPECT_LE(last, 75);
    }
  }
  std::memset(s_.Fire, 0, sizeof s_.Fire);
  DrawCreditWord(s_, 1);
  EXPECT_EQ(s_.Fire[15][36], 0);
  EXPECT_EQ(s_.Fire[16][36], 56) << "<CODE> starts at pixel column 64";
}

// A cycle lasts 60 ticks, but the index moves on when the count reaches 40. Counts 40 to 59
// therefore already belong to the next word, which begins to rise when the count returns to 0.
// Entry 65 is followed by entry 1.
TEST_F(CreditsHostTest, AdvanceMovesOnAfterFortyTicksAndWrapsAtSixtyAndSixtyFive) {
  struct Case {
    int16_t ticks;
    uint8_t index;
    int16_t ticksAfter;
    uint8_t indexAfter;
  };
  const Case cases[] = {{0, 1, 1, 1},    {38, 7, 39, 7}, {39, 7, 40, 8},
                        {39, 65, 40, 1}, {58, 3, 59, 3}, {59, 3, 0, 3}};
  for (const Case& c : cases) {
    s_.WordTicks = c.ticks;
    s_.CreditIndex = c.index;
    // Set again before each call, so the check below proves that AdvanceCredits clears the flag
    // and does not merely find it clear.
    s_.BurnFlag = true;
    AdvanceCredits(s_);
    EXPECT_EQ(s_.WordTicks, c.ticksAfter) << c.ticks;
    EXPECT_EQ(s_.CreditIndex, c.indexAfter) << c.ticks;
    EXPECT_FALSE(s_.BurnFlag);
  }
}

// ---- Whole ticks on the virtual host ---------------------------------------------

// Records the volume and music calls.
class RecordingHost : public host::VirtualHost {
 public:
  explicit RecordingHost(host::VirtualHostOptions o) : VirtualHost(std::move(o)) {}
  // One value stands for all four once they are known to be equal. Neither override forwards to
  // VirtualHost; the calls are just written down.
  void MusicVolume(const uint8_t v[4]) override {
    EXPECT_TRUE(v[0] == v[1] && v[1] == v[2] && v[2] == v[3]);
    volumes.push_back(v[0]);
  }
  int MusicStart(const std::string& path, unsigned rate) override {
    started.push_back(path + "@" + std::to_string(rate));
    return 0;
  }
  std::vector<int> volumes;
  std::vector<std::string> started;
};

// A data set whose fire palette is a plain ramp.
void WriteFixtureData() {
  testing_support::WriteBlankDataSet();
  std::vector<uint8_t> gfx = testing_support::ReadFile("preview.gfx");
  // An entry is three bytes, and h / 4 tops out at 63, the largest value a VGA colour register
  // holds. Entry 128 becomes 32, 16, 8, which the full run later looks for in the DAC.
  for (int h = 0; h < 256; ++h) {
    gfx[layout::kFirePalette + 3 * h] = static_cast<uint8_t>(h / 4);
    gfx[layout::kFirePalette + 3 * h + 1] = static_cast<uint8_t>(h / 8);
    gfx[layout::kFirePalette + 3 * h + 2] = static_cast<uint8_t>(h / 16);
  }
  testing_support::WriteFile("preview.gfx", gfx);
}

class CreditsRunTest : public ::testing::Test {
 protected:
  static host::VirtualHostOptions Options(std::vector<host::TimedKey> keys = {}) {
    return testing_support::QuietOptions(std::move(keys));
  }
  // The host must be set before the machine is initialised on it. The zero seed makes the sparks
  // repeatable, and TransitionStep is cleared because the tests count the ending's pairs from 0.
  void Start(host::VirtualHost& h) {
    WriteFixtureData();
    host::SetHost(&h);
    ResetVga();
    ClockInit();
    InitPlanarMode();
    RandomSeed = 0;
    TransitionStep = 0;
  }
  void TearDown() override {
    // Each test's host is gone by now: stop the music through a live one.
    host::VirtualHost quiet(Options());
    host::SetHost(&quiet);
    StopMusic();
    // Cleared while quiet still exists, so that the global host pointer does not outlive the
    // object it points to.
    host::SetHost(nullptr);
    MusicEnabled = false;
  }
  TempDir dir_;
};

// The band of page p against the fire after the tick. Under the word's cells
// the page shows the fire plus add, limited to 255; in the burn tick (burnt)
// it shows the fire as it was before the second pass added 56.
void ExpectBand(const BurningCreditsState& s, uint8_t page, int wordCells[81][8], int add, const char* what,
                bool burnt = false) {
  // The pages lie 16000 bytes apart in each plane, so page 1 starts at offset 16000.
  const uint32_t base = 16000u * page;
  for (int r = 0; r < 8; ++r) {
    for (int x = 0; x < 80; ++x) {
      const int cell = s.Fire[x][36 + r];
      int want = cell;
      // The cast undoes a burn that wrapped: a cell now at 20 was at 220 before the second pass,
      // since 220 + 56 is 276.
      if (wordCells[x][r]) want = burnt ? static_cast<uint8_t>(cell - 56) : std::min(255, cell + add);
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(Vga.planes[0][base + (120 + 4 * r + k) * 80 + x], want)
            << what << " cell " << x << "," << 36 + r;
      }
    }
  }
}

// Which band cells the glyphs of entry n cover.
void WordCells(uint8_t n, int cells[81][8]) {
  for (int x = 0; x < 81; ++x) {
    for (int r = 0; r < 8; ++r) cells[x][r] = 0;
  }
  const CreditWord& w = CreditsTable[n];
  for (int i = 0; i < w.length; ++i) {
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        // Reads the font as it is now, so CopyRomFont must have run first. The column follows the
        // same centring as the drawing: the second character of a six-character word starts at
        // cell 16 + 8 = 24.
        if (RomFont[8 * static_cast<uint8_t>(w.text[i]) + r] & (0x80 >> c))
          cells[40 - 4 * w.length + 8 * i + c][r] = 1;
      }
    }
  }
}

TEST_F(CreditsRunTest, FirstWordRisesForThirtyNineTicksIsBurntInTheFortiethThenTheNextWaitsUnseen) {
  host::VirtualHost h(Options());
  Start(h);
  BurningCreditsState s;
  InitBurningCredits(s);
  CopyRomFont();
  int code[81][8], second[81][8];
  WordCells(1, code);
  WordCells(2, second);
  // The count is 0 in the first tick and 38 in the 39th, hence tick - 1 as the brightness added.
  // Pages alternate as they would in a real run.
  for (int tick = 1; tick <= 39; ++tick) {
    const uint8_t page = static_cast<uint8_t>((tick - 1) % 2);
    RunCreditsTick(s, page);
    ExpectBand(s, page, code, tick - 1, "rising");
    ASSERT_EQ(s.CreditIndex, 1);
  }
  // The 40th tick, once as it is and once with the empty word: the difference
  // is the word's burn, twice 4 * 78 under every set pixel.
  BurningCreditsState without = s;
  without.CreditIndex = 65;
  // The seed is global and not part of the copied state. Putting it back gives both runs the same
  // sparks, so that the word is the sole difference. The run with the word comes second because
  // both draw on page 1, and the band check below needs its picture there.
  const uint32_t seed = RandomSeed;
  RunCreditsTick(without, 1);
  RandomSeed = seed;
  RunCreditsTick(s, 1);
  for (int x = 0; x <= 80; ++x) {
    for (int y = 0; y <= 60; ++y) {
      const bool under = y >= 36 && y <= 43 && code[x][y - 36];
      // Two passes add 2 * 312 = 624, which leaves 112 modulo 256. Cells outside the word must
      // match exactly, so the burn has not yet spread to its neighbours within this tick.
      ASSERT_EQ(static_cast<uint8_t>(s.Fire[x][y] - without.Fire[x][y]), under ? 112 : 0) << x << "," << y;
    }
  }
  // The page shows the fire between the two passes; nothing is drawn onto it.
  ExpectBand(s, 1, code, 0, "burn", true);
  EXPECT_EQ(s.CreditIndex, 2);
  EXPECT_EQ(s.WordTicks, 40);
  // Ticks 41..60: the next word drawn in the fire's own colour; then it rises.
  for (int tick = 41; tick <= 62; ++tick) {
    // Tick 60 brings the count back to 0, so tick 61 still adds nothing and tick 62 adds 1.
    const uint8_t page = static_cast<uint8_t>((tick - 1) % 2);
    RunCreditsTick(s, page);
    ExpectBand(s, page, second, tick <= 60 ? 0 : tick - 61, "next word");
  }
  EXPECT_EQ(s.WordTicks, 2);
  EXPECT_EQ(s.CreditIndex, 2);
  // Here x runs over the fire's rows: the leftmost and rightmost columns must still be zero after
  // 62 ticks.
  for (int x = 0; x <= 60; ++x) {
    EXPECT_EQ(s.Fire[0][x], 0);
    EXPECT_EQ(s.Fire[80][x], 0);
  }
}

TEST_F(CreditsRunTest, EndingStopsSparksAndWordsAndClearsTheBottomRowsAfterEachPair) {
  host::VirtualHost h(Options({testing_support::WindowKey(0, 27, 1)}));
  Start(h);
  BurningCreditsState s;
  InitBurningCredits(s);
  CopyRomFont();
  // Five pairs without a call to EndCreditsPair, so the Escape that is due at time 0 does not
  // start the ending until the call below.
  for (int i = 0; i < 10; ++i) RunCreditsTick(s, static_cast<uint8_t>(i % 2));
  // Marks in the last column, one beyond the 80 that are shown, to find out how far the clearing
  // reaches.
  s.Fire[80][59] = 9;
  s.Fire[80][60] = 9;
  // The call that sees the key just starts the ending; the counter stays at 0 and the first step
  // comes with the next pair.
  EXPECT_FALSE(EndCreditsPair(s));
  EXPECT_TRUE(s.EndingFlag);
  EXPECT_EQ(TransitionStep, 0);
  for (int x = 0; x < 80; ++x) {
    EXPECT_EQ(s.Fire[x][59], 0);
    EXPECT_EQ(s.Fire[x][60], 0);
  }
  EXPECT_EQ(s.Fire[80][59], 9) << "column 80 is not touched";
  const uint32_t seed = RandomSeed;
  // With no cell marked as covered by a word, ExpectBand demands the bare fire across the whole
  // band.
  int none[81][8] = {};
  for (int pair = 1; pair <= 31; ++pair) {
    RunCreditsTick(s, 0);
    ExpectBand(s, 0, none, 0, "ending");
    RunCreditsTick(s, 1);
    // The volume falls by 5 a pair from 155, so it reaches 0 in pair 31, the one that reports the
    // end.
    EXPECT_EQ(EndCreditsPair(s), pair == 31) << pair;
    EXPECT_EQ(TransitionStep, pair);
    EXPECT_EQ(s.FadeVolume, 155 - 5 * pair);
    EXPECT_EQ(s.Fire[40][60], 0);
  }
  EXPECT_EQ(RandomSeed, seed) << "no sparks during the ending";
  EXPECT_EQ(s.WordTicks, 10) << "frozen at the even value of the key's pair";
  EXPECT_EQ(s.CreditIndex, 1);
}

// Runs the complete effect and measures it in frames of virtual time, once without music and a key
// at the start, once with music and a key after one second.
TEST_F(CreditsRunTest, EscapeEndsTheEffectSixtyTwoTicksAfterThePairThatSawIt) {
  struct Case {
    double keyAt;
    bool music;
  };
  for (const Case c : {Case{0.0, false}, Case{1.0, true}}) {
    RecordingHost h(Options({testing_support::WindowKey(c.keyAt, 27, 1)}));
    Start(h);
    MusicEnabled = c.music;
    const uint64_t first = host::FrameAt(h.Now());
    RunBurningCredits();
    // Each tick waits for one retrace; the key is seen at the end of the first
    // pair that finishes at or after it.
    uint64_t pairs = 1;
    while (host::RetraceTime(first + 2 * pairs) < static_cast<uint64_t>(c.keyAt * 1e9)) ++pairs;
    // The ending is 31 pairs of two ticks, 62 frames. With the key at time 0 the first pair
    // already sees it, and the effect takes 2 + 62 = 64 frames.
    EXPECT_EQ(host::FrameAt(h.Now()), first + 2 * pairs + 62) << c.keyAt;
    EXPECT_EQ(TransitionStep, 31);
    std::vector<int> want;
    if (c.music) want.push_back(155);  // the player starts a module at full volume
    // The ramp up to 155 and the 31 steps down to 0 are expected with and without music; just the
    // leading 155 depends on it.
    for (int v = 1; v <= 155; ++v) want.push_back(v);
    for (int v = 150; v >= 0; v -= 5) want.push_back(v);
    EXPECT_EQ(h.volumes, want);
    EXPECT_EQ(h.started,
              c.music ? std::vector<std::string>{"preview3.sfx@8000"} : std::vector<std::string>{});
    EXPECT_EQ(Vga.dac[128][0], 32) << "the fire palette is loaded";
  }
}

TEST_F(CreditsRunTest, WithoutAKeyTheEffectRunsOn) {
  host::VirtualHostOptions o = Options();
  // The effect has no end of its own without a key, so the host's time limit stops it with a quit.
  // The counter still at 0 shows that the ending had not begun.
  o.until = 20 * host::kNsPerSecond;
  host::VirtualHost h(o);
  Start(h);
  EXPECT_THROW(RunBurningCredits(), host::QuitRequest);
  EXPECT_EQ(TransitionStep, 0);
}

}  // namespace
