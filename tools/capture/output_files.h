// The files a capture writes: frames as PNG, the soundtrack as WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace capture {

// Each file appears under its name only when complete, a device or a pipe is
// written in place (see host/output_path.h); false with "path: reason" when
// it cannot be written.

// 8-bit RGB, rows top to bottom.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error);

// A scanned-out frame as an indexed PNG: its pixels with the DAC as the
// palette (each component c as c * 255 / 63 rounded, as FrameToRgb shows
// it), a text-mode frame all black. A third of the bytes of RGB to pack.
bool WriteFramePng(const std::string& path, const host::IndexedFrame& frame, std::string& error);

// Mono, 16-bit little-endian PCM, held whole (for a soundtrack that is; a
// long one is written as it comes by WavWriter).
std::vector<uint8_t> WavFileBytes(const std::vector<int16_t>& samples, unsigned rate);

std::string FramePath(const std::string& dir, uint64_t frame);

}  // namespace capture
