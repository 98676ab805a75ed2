/*
 * Models the VGA in one shared VgaDevice: port writes set its registers, stores and loads move
 * bytes through the planes and latches under those registers, and SyncDisplay turns the result
 * into frames for the host. The waits look at the clock, which calls SyncDisplay, so drawing must
 * be finished before the wait that ends its frame. A graphics mode has to be set first, since
 * StoreByte has no effect in text mode.
 */
#include "platform/vga.h"

#include <cstddef>
#include <cstring>

#include "platform/default_palette.h"
#include "platform/machine.h"
#include "runtime/errors.h"

extern const uint8_t kPcFont8x8[2048];

VgaDevice Vga;
uint16_t DrawSegment = kVideoSegment;
uint8_t RomFont[2048];

namespace {
// The display shows the show's own pictures up to the end (a run cut short
// inside a wait has not scanned them out yet), not the text mode.
[[maybe_unused]] const bool kDisplayRestore = RegisterRestoreStep(RestoreStep::Display, [](ShowEnd how) {
  if (how != ShowEnd::Exit) PlatformNow();
});
// Clearing before the wait lets the retrace hand over a cleared picture before the mode changes;
// Quit keeps its pages and goes straight to text mode.
[[maybe_unused]] const bool kScreenRestore = RegisterRestoreStep(RestoreStep::Screen, [](ShowEnd how) {
  if (how != ShowEnd::Quit) {
    ClearAllPages();
    WaitRetrace();
  }
  SetTextMode();
});
}  // namespace

namespace {

bool Chained() {
  return (Vga.memoryMode & 0x08) != 0;
}

// The scan layout follows register 14h here, while stores follow the chain 4 bit, so the two
// differ for a moment during InitPlanarMode.
void UpdateMode() {
  if (Vga.mode == VideoMode::TextMode) return;
  // Double-word addressing scans the chained layout; byte addressing after
  // chain 4 is switched off scans the four planes side by side.
  Vga.mode = (Vga.underline & 0x40) ? VideoMode::LinearMode : VideoMode::PlanarMode;
}

inline void StoreAt(uint32_t a, uint8_t value) {
  // Segments below 0xA000 give a wrapped, huge offset, so this one test drops addresses on both
  // sides of the window.
  if (a >= 65536 || Vga.mode == VideoMode::TextMode) return;
  if (Chained()) {
    Vga.planes[0][a] = value;
    return;
  }
  const uint8_t mask = Vga.mapMask;
  const bool latchCopy = (Vga.gcMode & 0x03) == 1;
  for (int p = 0; p < 4; ++p) {
    if (mask & (1u << p)) Vga.planes[p][a] = latchCopy ? Vga.latches[p] : value;
  }
}

// N consecutive bytes from window offset a, lowest first: the same as N byte
// stores (mode, map mask and write mode cannot change in between), done a
// plane at a time. A span that runs past the window keeps the bytes inside it.
template <size_t N>
inline void StoreSpan(uint32_t a, const uint8_t (&bytes)[N]) {
  if (a + N > 65536) {
    for (uint32_t i = 0; i < N; ++i) StoreAt(a + i, bytes[i]);
    return;
  }
  if (Vga.mode == VideoMode::TextMode) return;
  if (Chained()) {
    std::memcpy(&Vga.planes[0][a], bytes, N);
    return;
  }
  const uint8_t mask = Vga.mapMask;
  const bool latchCopy = (Vga.gcMode & 0x03) == 1;
  for (int p = 0; p < 4; ++p) {
    if (!(mask & (1u << p))) continue;
    if (latchCopy) {
      std::memset(&Vga.planes[p][a], Vga.latches[p], N);
    } else {
      std::memcpy(&Vga.planes[p][a], bytes, N);
    }
  }
}

// BIOS mode 13h: chained 320x200, all memory zero, default palette.
void BiosSetMode13() {
  std::memset(Vga.planes, 0, sizeof Vga.planes);
  Vga.mode = VideoMode::LinearMode;
  Vga.mapMask = 0x0F;
  Vga.memoryMode = 0x0E;
  Vga.gcMode = 0x40;
  Vga.startHigh = 0;
  Vga.startLow = 0;
  Vga.underline = 0x40;
  Vga.modeControl = 0xA3;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) Vga.dac[i][c] = kDefaultPalette[i][c];
  }
  Vga.dacWriteComponent = 0;
  Vga.dacReadComponent = 0;
  host::TheHost().GraphicsModeSet();
}

}  // namespace

// Handles each retrace since the last call in order. With 5 seen and n = 8 it handles 6, 7 and 8,
// offering the host frames 5, 6 and 7.
void SyncDisplay(uint64_t now) {
  const uint64_t n = host::FrameAt(now);
  if (n <= Vga.retracesSeen) return;
  host::Host& h = host::TheHost();
  static host::IndexedFrame frame;
  bool converted = false;
  for (uint64_t r = Vga.retracesSeen + 1; r <= n; ++r) {
    // Retrace r ends frame r - 1, then latches the start address for frame r.
    const bool wanted = h.WantsFrame(r - 1, r == n);
    // Pending frames share one conversion while the latched start stays the same, since the loop
    // itself changes no pixels.
    if (wanted && !converted) ConvertFrame(Vga, frame);
    converted = converted || wanted;
    // A new start shows another page from the next frame on.
    if (Vga.latchedStart != StartAddress()) converted = false;
    // Latched after the conversion, so frame r - 1 is still drawn from the page it was scanned
    // from.
    Vga.latchedStart = StartAddress();
    // Counted before it is handed on: a receiver that ends the run (a
    // capture that cannot write) is never handed the same frame again.
    Vga.retracesSeen = r;
    if (wanted) h.DeliverFrame(r - 1, frame);
  }
}

void OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C4:
      Vga.seqIndex = value;
      break;
    case 0x3C5:
      if (Vga.seqIndex == 2) Vga.mapMask = value & 0x0F;
      // No UpdateMode here: chain 4 changes how stores land, not how the screen is scanned.
      if (Vga.seqIndex == 4) Vga.memoryMode = value;
      break;
    case 0x3CE:
      Vga.gcIndex = value;
      break;
    case 0x3CF:
      if (Vga.gcIndex == 5) Vga.gcMode = value;
      break;
    case 0x3D4:
      Vga.crtcIndex = value;
      break;
    case 0x3D5:
      switch (Vga.crtcIndex) {
        case 0x0C:
          Vga.startHigh = value;
          break;
        case 0x0D:
          Vga.startLow = value;
          break;
        case 0x14:
          Vga.underline = value;
          break;
        case 0x17:
          Vga.modeControl = value;
          break;
        default:
          break;
      }
      UpdateMode();
      break;
    case 0x3C8:
      Vga.dacWriteIndex = value;
      Vga.dacWriteComponent = 0;
      break;
    case 0x3C7:
      Vga.dacReadIndex = value;
      Vga.dacReadComponent = 0;
      break;
    case 0x3C9:
      // The entry changes only when its third component arrives, as one unit.
      Vga.dacPending[Vga.dacWriteComponent++] = value & 0x3F;
      if (Vga.dacWriteComponent == 3) {
        std::memcpy(Vga.dac[Vga.dacWriteIndex], Vga.dacPending, 3);
        Vga.dacWriteComponent = 0;
        // The index moves on by itself and wraps from 255 to 0, so successive triples fill
        // successive entries.
        ++Vga.dacWriteIndex;
      }
      break;
    default:
      break;
  }
}

uint8_t InPort(uint16_t port) {
  switch (port) {
    case 0x3C5:
      if (Vga.seqIndex == 2) return Vga.mapMask;
      if (Vga.seqIndex == 4) return Vga.memoryMode;
      return 0;
    case 0x3CF:
      return Vga.gcIndex == 5 ? Vga.gcMode : 0;
    case 0x3D5:
      switch (Vga.crtcIndex) {
        case 0x0C:
          return Vga.startHigh;
        case 0x0D:
          return Vga.startLow;
        case 0x14:
          return Vga.underline;
        case 0x17:
          return Vga.modeControl;
        default:
          return 0;
      }
    case 0x3C9: {
      const uint8_t v = Vga.dac[Vga.dacReadIndex][Vga.dacReadComponent++];
      if (Vga.dacReadComponent == 3) {
        Vga.dacReadComponent = 0;
        ++Vga.dacReadIndex;
      }
      return v;
    }
    case 0x3DA:
      // Polling this port looks at the clock, so it also hands over due frames; both status bits
      // rise and fall with the retrace.
      return RetraceActive() ? 0x09 : 0x00;
    default:
      return 0xFF;
  }
}

uint16_t StartAddress() {
  return static_cast<uint16_t>(Vga.startHigh << 8 | Vga.startLow);
}

namespace vga_detail {

void StoreByteSlow(uint32_t a, uint8_t value) {
  StoreAt(a, value);
}

void StoreWordSlow(uint32_t a, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  StoreSpan(a, bytes);
}

void StoreDwordSlow(uint32_t a, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  StoreSpan(a, bytes);
}

}  // namespace vga_detail

// An unchained read fills all four latches for a later write mode 1 store, but returns plane 0's
// byte. Chained or outside reads leave the latches alone.
uint8_t LoadByte(uint16_t segment, uint16_t offset) {
  const uint32_t a = WindowOffset(segment, offset);
  if (a >= 65536) return 0xFF;
  if (!Chained()) {
    for (int p = 0; p < 4; ++p) Vga.latches[p] = Vga.planes[p][a];
  }
  return Vga.planes[0][a];
}

void SetTextMode() {
  Vga.mode = VideoMode::TextMode;
  Vga.memoryMode = 0x02;
  host::TheHost().TextModeSet();
  host::TheHost().ConsoleClear();
}

void InitMode13() {
  // The wait hands over the finished frame before the mode set wipes memory.
  WaitRetrace();
  BiosSetMode13();
  DrawSegment = kVideoSegment;
}

void InitPlanarMode() {
  WaitRetrace();
  BiosSetMode13();
  OutPort(0x3C4, 4);
  // 0x0E becomes 0x06: with chain 4 off, the stores below reach the planes through the map mask.
  OutPort(0x3C5, static_cast<uint8_t>((InPort(0x3C5) & ~0x08) | 0x04));
  OutPort(0x3C4, 2);
  OutPort(0x3C5, 0x0F);
  DrawSegment = kVideoSegment;
  for (uint32_t i = 0; i < 32768; ++i) StoreWord(kVideoSegment, static_cast<uint16_t>(2 * i), 0);
  OutPort(0x3D4, 0x14);
  OutPort(0x3D5, static_cast<uint8_t>(InPort(0x3D5) & ~0x40));
  OutPort(0x3D4, 0x17);
  OutPort(0x3D5, static_cast<uint8_t>(InPort(0x3D5) | 0x40));
}

void SetDrawPage(uint8_t page) {
  if (page <= 3) DrawSegment = PageSegment(page);
}

void ShowPage(uint16_t page) {
  // Page 2 starts at 32000 = 0x7D00, so 0x7D and 0x00 are written. No clock look falls between the
  // two halves, so a retrace never latches a mixed address.
  const uint16_t start = static_cast<uint16_t>(16000u * page);
  OutPort(0x3D4, 0x0C);
  OutPort(0x3D5, static_cast<uint8_t>(start >> 8));
  OutPort(0x3D4, 0x0D);
  OutPort(0x3D5, static_cast<uint8_t>(start & 0xFF));
}

void SetWriteModeLatch() {
  OutPort(0x3C4, 2);
  OutPort(0x3C5, 0x0F);
  OutPort(0x3CE, 5);
  OutPort(0x3CF, 0x41);
}

void SetWriteModeNormal() {
  OutPort(0x3C4, 2);
  OutPort(0x3C5, 0x0F);
  OutPort(0x3CE, 5);
  OutPort(0x3CF, 0x40);
}

void ClearPage(uint8_t page) {
  if (page > 3) return;
  // The mask is set in the device itself, which leaves the sequencer index alone. Write mode must
  // be 0: in mode 1 the latches would be stored, not zeros.
  const uint8_t saved = Vga.mapMask;
  Vga.mapMask = 0x0F;
  const uint16_t segment = PageSegment(page);
  for (uint16_t i = 0; i < 8000; ++i) StoreWord(segment, static_cast<uint16_t>(2 * i), 0);
  Vga.mapMask = saved;
}

void ClearAllPages() {
  const uint8_t saved = Vga.mapMask;
  Vga.mapMask = 0x0F;
  for (uint16_t i = 0; i < 32000; ++i) StoreByte(0xA000, i, 0);
  // 0xA7D0 is 2000 paragraphs up, byte 32000, so the two loops clear bytes 0 to 63999: four planar
  // pages, or the whole linear screen.
  for (uint16_t i = 0; i < 32000; ++i) StoreByte(0xA7D0, i, 0);
  Vga.mapMask = saved;
}

// Pixel (5, 2) is byte 80 * 2 + 1 = 161 in plane 1, mask 0x02. The mask stays on that one plane
// afterwards, so code that stores to all planes must set it again.
void PutPixelPlanar(uint16_t x, uint16_t y, uint8_t colour) {
  OutPort(0x3C4, 2);
  OutPort(0x3C5, static_cast<uint8_t>(1u << (x & 3)));
  StoreByte(DrawSegment, static_cast<uint16_t>(80u * y + (x >> 2)), colour);
}

void CopyRomFont() {
  std::memcpy(RomFont, kPcFont8x8, sizeof RomFont);
}

bool RetraceActive() {
  return host::InRetrace(PlatformNow());
}

// Waits for the start of the next retrace, even when called inside one, so two calls in a row span
// a full frame.
void WaitRetrace() {
  const uint64_t t = PlatformNow();
  PlatformSleepUntil(host::RetraceTime(host::FrameAt(t) + 1));
}

void WaitRetraceEnd() {
  const uint64_t t = PlatformNow();
  const uint64_t n = host::FrameAt(t);
  const uint64_t end = host::InRetrace(t) ? host::RetraceTime(n) + host::kRetraceNs
                                          : host::RetraceTime(n + 1) + host::kRetraceNs;
  PlatformSleepUntil(end);
}

void WaitRetraces(int16_t n) {
  // n = 0 waits once and n = -1 not at all.
  for (int i = 0; i <= n; ++i) WaitRetrace();
}

void ConvertFrame(const VgaDevice& vga, host::IndexedFrame& out) {
  std::memcpy(out.dac, vga.dac, sizeof out.dac);
  out.text = vga.mode == VideoMode::TextMode;
  if (out.text) return;
  if (vga.mode == VideoMode::LinearMode) {
    std::memcpy(out.pixels, vga.planes[0], sizeof out.pixels);
    return;
  }
  uint8_t* dst = out.pixels;
  for (uint32_t y = 0; y < 200; ++y) {
    const uint32_t row = vga.latchedStart + 80u * y;
    for (uint32_t i = 0; i < 80; ++i) {
      // The 16-bit wrap lets a page that starts near the top continue at offset 0; pixel x comes
      // from plane x & 3, as PutPixelPlanar places it.
      const uint32_t a = (row + i) & 0xFFFF;
      dst[0] = vga.planes[0][a];
      dst[1] = vga.planes[1][a];
      dst[2] = vga.planes[2][a];
      dst[3] = vga.planes[3][a];
      dst += 4;
    }
  }
}

// retracesSeen returns to 0 as well, so a reset while the clock runs on offers the past frames
// again.
void ResetVga() {
  static const VgaDevice fresh;
  Vga = fresh;
  DrawSegment = kVideoSegment;
}
