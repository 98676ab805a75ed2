/*
 * Drives the DAC through its index and data ports: an index is written first, then red, green and
 * blue pass in turn over port 0x3C9. The block and fade routines build on SetPaletteEntry.
 */
#include "platform/palette.h"

#include "platform/vga.h"
#include "runtime/byte_file.h"

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  OutPort(0x3C8, index);
  OutPort(0x3C9, red);
  OutPort(0x3C9, green);
  OutPort(0x3C9, blue);
}

PaletteEntry GetPaletteEntry(uint8_t index) {
  OutPort(0x3C7, index);
  PaletteEntry e;
  e.R = InPort(0x3C9);
  e.G = InPort(0x3C9);
  e.B = InPort(0x3C9);
  return e;
}

// The counter is wider than uint8_t, so last = 255 still ends the loop; first above last sets
// nothing.
void SetPaletteBlock(const PaletteBlock& block, uint8_t first, uint8_t last) {
  // The entry is chosen by its absolute index, not its distance from first.
  for (unsigned i = first; i <= last; ++i) {
    SetPaletteEntry(static_cast<uint8_t>(i), block[3 * i], block[3 * i + 1], block[3 * i + 2]);
  }
}

void ReadPalette(PaletteBlock& block, const char* name, int32_t offset) {
  ByteFile file;
  file.Open(name, 1);
  file.Seek(offset);
  for (int i = 0; i < 256; ++i) file.Read(block + 3 * i, 3);
  file.Close();
}

void FadeBackgroundUp() {
  // Runs 0, 4, ... 56 in fifteen retraces; 60 ends the loop.
  for (uint8_t level = 0; level <= 56; level = static_cast<uint8_t>(level + 4)) {
    WaitRetrace();
    SetPaletteEntry(0, level, level, level);
  }
}

// Entry 0 ends at (1, 1, 1), not black: the background between words.
void FadeBackgroundDown() {
  for (uint8_t level = 56; level >= 1; --level) {
    WaitRetrace();
    SetPaletteEntry(0, level, level, level);
  }
}
