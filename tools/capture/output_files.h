// The files a capture writes: frames as PNG, the soundtrack as WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// 8-bit RGB, rows top to bottom. False when the file cannot be written.
bool WritePng(const std::string& path, const uint8_t* rgb, int width, int height);

// Mono, 16-bit little-endian PCM.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, unsigned rate);

std::string FramePath(const std::string& dir, uint64_t frame);

}  // namespace capture
