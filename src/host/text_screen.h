// The PC's 80x25 text screen, for a console shown in a window instead of a
// terminal: the console's code page 437 text goes in, an indexed picture of
// the screen in the 8x16 text font and the 16 text-mode colours comes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextCellWidth = 8;
inline constexpr int kTextCellHeight = 16;
inline constexpr int kTextPixelWidth = kTextColumns * kTextCellWidth;  // 640
inline constexpr int kTextPixelHeight = kTextRows * kTextCellHeight;   // 400
// Light grey on black, what DOS writes with.
inline constexpr uint8_t kTextNormalAttribute = 0x07;

struct TextScreen;
// Blank cells, cursor home.
void TextScreenClear(TextScreen& s);

struct TextScreen {
  uint8_t chars[kTextRows * kTextColumns];
  uint8_t attrs[kTextRows * kTextColumns];
  int row = 0;
  int column = 0;
  TextScreen() { TextScreenClear(*this); }
};

// Writes at the cursor as the DOS console does: CR to the line start, LF one
// line down, backspace one cell back, tab to the next multiple of 8, bell
// silent; anything else is a glyph. A full line wraps, and going below the
// last line scrolls the screen up by one.
void TextScreenWrite(TextScreen& s, std::string_view cp437);

// A row's characters without trailing blanks (for tests and logs).
std::string TextScreenRowText(const TextScreen& s, int row);

// The 16 text-mode colours as 0x00RRGGBB.
extern const uint32_t kTextModeColours[16];

// The screen as 640 x 400 colour indices 0..15, one byte per pixel. With
// cursor set the cursor's cell shows the underline cursor of the PC.
void TextScreenRender(const TextScreen& s, uint8_t* pixels, bool cursor);

// The same as 0x00RRGGBB pixels.
void TextScreenRenderRgb(const TextScreen& s, uint32_t* pixels, bool cursor);

// The glyph rows of character c in the 8x16 font (16 bytes, top row first,
// leftmost pixel in bit 7).
const uint8_t* TextGlyph(uint8_t c);

}  // namespace host
