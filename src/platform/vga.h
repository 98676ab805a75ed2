// The VGA as the demo sees it: four 64 KB planes behind the window at segment
// 0xA000, the sequencer, graphics controller and CRTC registers it touches,
// the DAC and the retrace. All drawing goes through this model; once per
// retrace the scanned-out picture is handed to the host.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/host.h"

enum class VideoMode : uint8_t { TextMode, LinearMode, PlanarMode };

struct VgaDevice {
  VideoMode mode = VideoMode::TextMode;
  uint8_t planes[4][65536] = {};
  uint8_t latches[4] = {};
  // Sequencer.
  uint8_t seqIndex = 0;
  uint8_t mapMask = 0x0F;     // index 2
  uint8_t memoryMode = 0x02;  // index 4; bit 3 chain 4, bit 2 odd/even disable
  // Graphics controller.
  uint8_t gcIndex = 0;
  uint8_t gcMode = 0x10;  // index 5; bits 0-1 write mode
  // CRTC.
  uint8_t crtcIndex = 0;
  uint8_t startHigh = 0;       // 0Ch
  uint8_t startLow = 0;        // 0Dh
  uint8_t underline = 0x1F;    // 14h; bit 6 double-word addressing
  uint8_t modeControl = 0xA3;  // 17h; bit 6 byte addressing
  uint16_t latchedStart = 0;   // start address in force for the frame on screen
  // DAC: 6 bits per component.
  uint8_t dac[256][3] = {};
  uint8_t dacWriteIndex = 0;
  uint8_t dacReadIndex = 0;
  uint8_t dacWriteComponent = 0;
  uint8_t dacReadComponent = 0;
  uint8_t dacPending[3] = {};
  // Display timing: the retraces handled so far (retrace n ends frame n - 1).
  uint64_t retracesSeen = 0;
};

extern VgaDevice Vga;
extern uint16_t DrawSegment;
extern uint8_t RomFont[2048];

inline constexpr uint16_t kVideoSegment = 0xA000;
constexpr uint16_t PageSegment(uint16_t page) {
  return static_cast<uint16_t>(0xA000 + 1000 * page);
}

// ---- Ports. The subset of the VGA's registers the demo programs. ------------
void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);
uint16_t StartAddress();

// ---- Video memory through the window at 0xA000. ------------------------------
// Window offset of segment:offset; 65536 and above lie outside video memory.
constexpr uint32_t WindowOffset(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) - 0xA000u) * 16u + offset;
}
uint8_t LoadByte(uint16_t segment, uint16_t offset);

// A store is the same as byte stores at a, a+1, ..., lowest byte first, each
// under the mode, the map mask and the write mode. The common case of the
// planar effects (unchained, all four planes, the CPU's bytes, inside the
// window) is taken here without a call; everything else in vga.cpp.

namespace vga_detail {
void StoreByteSlow(uint32_t a, uint8_t value);
void StoreWordSlow(uint32_t a, uint16_t value);
void StoreDwordSlow(uint32_t a, uint32_t value);

// Unchained, map mask 0x0F, write mode 0: each byte lands in all four planes.
inline bool AllPlanesStore() {
  return Vga.mode == VideoMode::PlanarMode && (Vga.memoryMode & 0x08) == 0 && Vga.mapMask == 0x0F &&
         (Vga.gcMode & 0x03) == 0;
}

// The bytes of value into every plane at a, lowest first.
template <typename T>
inline void StoreAllPlanes(uint32_t a, T value) {
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  for (auto& plane : Vga.planes) std::memcpy(&plane[a], bytes, sizeof(T));
}
}  // namespace vga_detail

inline void StoreByte(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t a = WindowOffset(segment, offset);
  if (a < 65536 && vga_detail::AllPlanesStore()) {
    for (auto& plane : Vga.planes) plane[a] = value;
  } else {
    vga_detail::StoreByteSlow(a, value);
  }
}

// Low byte first.
inline void StoreWord(uint16_t segment, uint16_t offset, uint16_t value) {
  const uint32_t a = WindowOffset(segment, offset);
  if (a + 2 <= 65536 && vga_detail::AllPlanesStore()) {
    vga_detail::StoreAllPlanes(a, value);
  } else {
    vga_detail::StoreWordSlow(a, value);
  }
}

inline void StoreDword(uint16_t segment, uint16_t offset, uint32_t value) {
  const uint32_t a = WindowOffset(segment, offset);
  if (a + 4 <= 65536 && vga_detail::AllPlanesStore()) {
    vga_detail::StoreAllPlanes(a, value);
  } else {
    vga_detail::StoreDwordSlow(a, value);
  }
}

// The byte at offset and at the same place of the lines below it (PlanarMode:
// 80 bytes a line), lines in all: StoreByte of each in turn.
inline void StoreByteColumn(uint16_t segment, uint16_t offset, uint8_t value, int lines) {
  const uint32_t a = WindowOffset(segment, offset);
  if (a + 80u * static_cast<uint32_t>(lines - 1) < 65536 && vga_detail::AllPlanesStore()) {
    for (auto& plane : Vga.planes) {
      for (int k = 0; k < lines; ++k) plane[a + 80u * static_cast<uint32_t>(k)] = value;
    }
    return;
  }
  for (int k = 0; k < lines; ++k) StoreByte(segment, static_cast<uint16_t>(offset + 80 * k), value);
}

// N 32-bit stores side by side from offset: StoreDword of each value in
// turn, a plane at a time where the common case allows.
template <size_t N>
inline void StoreDwords(uint16_t segment, uint16_t offset, const uint32_t (&values)[N]) {
  const uint32_t a = WindowOffset(segment, offset);
  if (std::endian::native == std::endian::little && a + 4 * N <= 65536 && vga_detail::AllPlanesStore()) {
    for (auto& plane : Vga.planes) std::memcpy(&plane[a], values, 4 * N);
    return;
  }
  for (size_t i = 0; i < N; ++i) StoreDword(segment, static_cast<uint16_t>(offset + 4 * i), values[i]);
}

// LinearMode's hot path: the byte at window offset a of the 320x200 screen.
inline void StoreLinear(uint16_t offset, uint8_t value) {
  Vga.planes[0][offset] = value;
}

// ---- Modes and pages. ------------------------------------------------------
void SetTextMode();
void InitMode13();
void InitPlanarMode();
void SetDrawPage(uint8_t page);
void ShowPage(uint16_t page);
void SetWriteModeLatch();
void SetWriteModeNormal();
void ClearPage(uint8_t page);
void ClearAllPages();
void PutPixelPlanar(uint16_t x, uint16_t y, uint8_t colour);
void CopyRomFont();

// ---- Retrace. --------------------------------------------------------------
void WaitRetrace();
void WaitRetraceEnd();
bool RetraceActive();

// Waits n + 1 retraces.
void WaitRetraces(int16_t n);

// Hands the host every frame whose retrace began by now (platform/machine.h
// calls it on each look at the clock).
void SyncDisplay(uint64_t now);

// The picture the display shows now, as indexed pixels plus DAC.
void ConvertFrame(const VgaDevice& vga, host::IndexedFrame& out);

// Back to the power-on state (tests, and the start of a run).
void ResetVga();
