/*
 * Keeps a text screen as character and attribute cells plus a cursor, and draws it on demand.
 * TextScreenWrite interprets control bytes and passes the rest to PutGlyph, which wraps through
 * LineFeed and, on the bottom row, ScrollUp. Rendering only reads that state: it looks up each
 * cell's glyph and writes colour indices, which the RGB variant then maps through the palette.
 */
#include "host/text_screen.h"

#include <cstring>

extern const uint8_t kPcFont8x16[4096];

namespace host {

const uint32_t kTextModeColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

constexpr int kCells = kTextRows * kTextColumns;
// The cursor of the text mode: scan lines 14 and 15 of the cell.
constexpr int kCursorFirstLine = 14;

// Moves 1920 of the 2000 cells up one row; source and destination overlap, hence memmove.
void ScrollUp(TextScreen& s) {
  std::memmove(s.chars, s.chars + kTextColumns, kCells - kTextColumns);
  std::memmove(s.attrs, s.attrs + kTextColumns, kCells - kTextColumns);
  std::memset(s.chars + kCells - kTextColumns, ' ', kTextColumns);
  std::memset(s.attrs + kCells - kTextColumns, kTextNormalAttribute, kTextColumns);
}

void LineFeed(TextScreen& s) {
  if (s.row + 1 < kTextRows) {
    ++s.row;
  } else {
    ScrollUp(s);
  }
}

void PutGlyph(TextScreen& s, uint8_t c) {
  const int at = s.row * kTextColumns + s.column;
  s.chars[at] = c;
  s.attrs[at] = kTextNormalAttribute;
  // Wraps as soon as column 79 is filled, so column stays within 0..79. A glyph in the last cell
  // of the bottom row therefore scrolls at once.
  if (++s.column == kTextColumns) {
    s.column = 0;
    LineFeed(s);
  }
}

}  // namespace

void TextScreenClear(TextScreen& s) {
  std::memset(s.chars, ' ', sizeof s.chars);
  std::memset(s.attrs, kTextNormalAttribute, sizeof s.attrs);
  s.row = 0;
  s.column = 0;
}

void TextScreenWrite(TextScreen& s, std::string_view cp437) {
  for (const char ch : cp437) {
    const auto c = static_cast<uint8_t>(ch);
    switch (c) {
      case 7:
        break;
      case 8:
        // Stops at the line start and leaves the cell's character in place.
        if (s.column > 0) --s.column;
        break;
      case 9:
        // Writes at least one blank, overwriting what was there: from column 5 three, from column
        // 8 eight. Past column 79 the wrap to 0 ends the loop.
        do PutGlyph(s, ' ');
        while (s.column % 8 != 0);
        break;
      case 10:
        LineFeed(s);
        break;
      case 13:
        s.column = 0;
        break;
      default:
        PutGlyph(s, c);
        break;
    }
  }
}

std::string TextScreenRowText(const TextScreen& s, int row) {
  std::string text(reinterpret_cast<const char*>(s.chars + row * kTextColumns), kTextColumns);
  const size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

const uint8_t* TextGlyph(uint8_t c) {
  return kPcFont8x16 + c * kTextCellHeight;
}

void TextScreenRender(const TextScreen& s, uint8_t* pixels, bool cursor) {
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      const int at = row * kTextColumns + col;
      const uint8_t* glyph = TextGlyph(s.chars[at]);
      const auto fg = static_cast<uint8_t>(s.attrs[at] & 0x0F);
      // Bit 7 of the attribute is ignored: 0x9F gives foreground 15 on background 1.
      const auto bg = static_cast<uint8_t>(s.attrs[at] >> 4 & 0x07);
      const bool cursorHere = cursor && row == s.row && col == s.column;
      for (int line = 0; line < kTextCellHeight; ++line) {
        uint8_t bits = glyph[line];
        if (cursorHere && line >= kCursorFirstLine) bits = 0xFF;
        uint8_t* out = pixels + (row * kTextCellHeight + line) * kTextPixelWidth + col * kTextCellWidth;
        for (int x = 0; x < kTextCellWidth; ++x) out[x] = (bits >> (7 - x) & 1) ? fg : bg;
      }
    }
  }
}

void TextScreenRenderRgb(const TextScreen& s, uint32_t* pixels, bool cursor) {
  // The 256000 bytes stay off the stack, and each thread has its own buffer.
  static thread_local uint8_t indices[kTextPixelWidth * kTextPixelHeight];
  TextScreenRender(s, indices, cursor);
  for (int i = 0; i < kTextPixelWidth * kTextPixelHeight; ++i) pixels[i] = kTextModeColours[indices[i]];
}

}  // namespace host
