// The pictures of the data set are ordinary 256-colour PCX files (version 5,
// RLE, palette trailer) that also survive the demo's own loader, which reads
// 0xC0 as a literal pixel. The encoder therefore never writes a bare byte of
// 0xC0 or above: such pixels always go out as runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "palette.h"

namespace mkdata {

inline constexpr size_t kPcxHeaderSize = 128;
inline constexpr size_t kPcxTrailerSize = 769;

// Bytes of the plain encoding (header + greedy runs + trailer), before any
// run is split to reach a target size.
size_t NaturalPcxSize(const std::vector<uint8_t>& pixels, int width, int height);

// Encodes a width x height picture to exactly targetSize bytes by splitting
// runs after the plain encoding. Throws std::runtime_error when the plain
// encoding is already longer than the target or too few runs can be split.
std::vector<uint8_t> EncodePcx(const std::vector<uint8_t>& pixels, int width, int height,
                               const Palette& palette, size_t targetSize);

// The demo's loader step for step: header test, trailer marker, 4000-byte
// chunks, a continuous run stream, 0xC0 as a literal. Returns the decoded
// pixel stream (as many pixels as the data holds) and the 6-bit palette.
// ok is false where the loader would draw nothing.
struct DemoDecoded {
  bool ok = false;
  std::vector<uint8_t> pixels;
  Palette palette{};
};
DemoDecoded DecodePcxLikeDemo(const uint8_t* file, size_t size);

}  // namespace mkdata
