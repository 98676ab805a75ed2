// The 80x25 text screen: where the console's text lands, and how it is drawn.
#include "host/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::TextScreen;

TEST(TextScreen, LinesEndWithCrLfAndControlsMoveTheCursor) {
  TextScreen s;
  host::TextScreenWrite(s, "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?");
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 34);
  host::TextScreenWrite(s,
                        "\r\nab\x08"
                        "c\tx\a\r\n");
  EXPECT_EQ(host::TextScreenRowText(s, 0), "DO YOU WANNA HEAR SB-MUSIC (Y/N) ?");
  EXPECT_EQ(host::TextScreenRowText(s, 1), "ac      x");
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.column, 0);
  // A lone LF goes down without going back to the line start, as on DOS.
  host::TextScreenWrite(s, "12\n3");
  EXPECT_EQ(host::TextScreenRowText(s, 2), "12");
  EXPECT_EQ(host::TextScreenRowText(s, 3), "  3");
  host::TextScreenClear(s);
  EXPECT_EQ(host::TextScreenRowText(s, 0), "");
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.column, 0);
}

TEST(TextScreen, FullLinesWrapAndTheBottomScrolls) {
  TextScreen s;
  host::TextScreenWrite(s, std::string(81, 'x'));
  EXPECT_EQ(host::TextScreenRowText(s, 0), std::string(80, 'x'));
  EXPECT_EQ(host::TextScreenRowText(s, 1), "x");
  host::TextScreenClear(s);
  for (int i = 0; i < 26; ++i) host::TextScreenWrite(s, "line " + std::to_string(i) + "\r\n");
  // 26 line ends from the top: lines 0 and 1 went off the top.
  EXPECT_EQ(host::TextScreenRowText(s, 0), "line 2");
  EXPECT_EQ(host::TextScreenRowText(s, 23), "line 25");
  EXPECT_EQ(host::TextScreenRowText(s, 24), "");
  EXPECT_EQ(s.row, 24);
  // Backspace stops at the line start.
  host::TextScreenWrite(s, "\x08\x08z");
  EXPECT_EQ(host::TextScreenRowText(s, 24), "z");
}

TEST(TextScreen, FontIsThePcsCodePage437) {
  // The full block is solid, the blank is empty, and letters differ.
  for (int line = 0; line < host::kTextCellHeight; ++line) {
    EXPECT_EQ(host::TextGlyph(0xDB)[line], 0xFF) << line;
    EXPECT_EQ(host::TextGlyph(' ')[line], 0x00) << line;
  }
  int lit = 0;
  bool differ = false;
  for (int line = 0; line < host::kTextCellHeight; ++line) {
    lit += __builtin_popcount(host::TextGlyph('A')[line]);
    differ = differ || host::TextGlyph('A')[line] != host::TextGlyph('B')[line];
  }
  EXPECT_GT(lit, 10);
  EXPECT_TRUE(differ);
  // The glyph's top and bottom lines are blank in a text font of 16 lines.
  EXPECT_EQ(host::TextGlyph('A')[0], 0);
  EXPECT_EQ(host::TextGlyph('A')[15], 0);
}

TEST(TextScreen, RenderDrawsEachCellFromItsGlyphInGreyOnBlack) {
  TextScreen s;
  host::TextScreenWrite(s, "\r\n   A");
  std::vector<uint8_t> px(host::kTextPixelWidth * host::kTextPixelHeight, 0xEE);
  host::TextScreenRender(s, px.data(), false);
  int lit = 0;
  for (int y = 0; y < host::kTextPixelHeight; ++y) {
    for (int x = 0; x < host::kTextPixelWidth; ++x) {
      const uint8_t v = px[static_cast<size_t>(y * host::kTextPixelWidth + x)];
      ASSERT_TRUE(v == 0 || v == 7) << x << "," << y;
      const bool inA = y >= 16 && y < 32 && x >= 24 && x < 32;
      const bool want = inA && (host::TextGlyph('A')[y - 16] >> (7 - (x - 24)) & 1);
      EXPECT_EQ(v == 7, want) << x << "," << y;
      lit += v == 7;
    }
  }
  EXPECT_GT(lit, 10);
  // The cursor: the last two lines of the cell after the A.
  host::TextScreenRender(s, px.data(), true);
  for (int x = 32; x < 40; ++x) {
    EXPECT_EQ(px[static_cast<size_t>(29 * host::kTextPixelWidth + x)], 0);
    EXPECT_EQ(px[static_cast<size_t>(30 * host::kTextPixelWidth + x)], 7);
    EXPECT_EQ(px[static_cast<size_t>(31 * host::kTextPixelWidth + x)], 7);
  }
  std::vector<uint32_t> rgb(px.size());
  host::TextScreenRenderRgb(s, rgb.data(), true);
  EXPECT_EQ(rgb[static_cast<size_t>(30 * host::kTextPixelWidth + 32)], 0xAAAAAAu);
  EXPECT_EQ(rgb[0], 0u);
}

}  // namespace
