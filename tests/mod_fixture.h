// Small four-channel M.K. modules built in memory for the player tests, and a
// data set whose module files are real modules with their headers moved into
// preview.gfx, as the show keeps them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace mod_fixture {

inline void PutWord(std::vector<uint8_t>& m, size_t at, unsigned v) {
  m[at] = static_cast<uint8_t>(v >> 8);
  m[at + 1] = static_cast<uint8_t>(v & 0xFF);
}

// One pattern of 64 rows (7.68 s at the default speed) in which all four
// channels start a looped full-scale square wave on row 0. Sample data fills
// the module up to size bytes (one trailing byte when size is odd).
inline std::vector<uint8_t> MakeModule(size_t size = 4000, uint8_t noteVolume = 64) {
  constexpr size_t kHeader = 1084, kPattern = 1024;
  std::vector<uint8_t> m(std::max(size, kHeader + kPattern + 64), 0);
  const std::string title = "fixture";
  std::copy(title.begin(), title.end(), m.begin());
  size_t left = (m.size() - kHeader - kPattern) & ~size_t{1};
  for (int s = 0; s < 31 && left > 0; ++s) {
    const size_t bytes = std::min<size_t>(left, 131070);
    const size_t rec = 20 + 30 * static_cast<size_t>(s);
    PutWord(m, rec + 22, static_cast<unsigned>(bytes / 2));
    m[rec + 25] = noteVolume;
    PutWord(m, rec + 26, 0);
    PutWord(m, rec + 28, s == 0 ? 16 : 1);  // sample 1 loops its first 32 bytes
    left -= bytes;
  }
  m[950] = 1;    // song length
  m[951] = 127;  // restart byte
  m[1080] = 'M', m[1081] = '.', m[1082] = 'K', m[1083] = '.';
  for (size_t ch = 0; ch < 4; ++ch) {
    uint8_t* cell = &m[kHeader + ch * 4];
    const unsigned period = 428;
    cell[0] = static_cast<uint8_t>(period >> 8);  // sample 1: high nibble 0
    cell[1] = static_cast<uint8_t>(period & 0xFF);
    cell[2] = 0x10;  // sample 1, no effect
  }
  const size_t data = kHeader + kPattern;
  for (size_t i = data; i + 1 < m.size(); ++i) {
    m[i] = static_cast<uint8_t>(((i - data) % 32) < 16 ? 127 : 0x81);
  }
  return m;
}

// preview.gfx of the right size with the three headers at its end, and the
// three module files of their sizes with bytes 0..1082 blank.
inline void WriteMusicDataSet(bool corruptModule2 = false) {
  using testing_support::WriteFile;
  std::vector<uint8_t> gfx(120619, 0);
  const size_t sizes[3] = {88713, 163985, 89105};
  const size_t offsets[3] = {117370, 118453, 119536};
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> mod = MakeModule(sizes[i]);
    std::copy(mod.begin(), mod.begin() + 1083, gfx.begin() + static_cast<long>(offsets[i]));
    if (i == 1 && corruptModule2) std::fill(gfx.begin() + 118453 + 1070, gfx.begin() + 118453 + 1083, 0);
    std::fill(mod.begin(), mod.begin() + 1083, 0);
    WriteFile("preview" + std::to_string(i + 1) + ".sfx", mod);
  }
  WriteFile("preview.gfx", gfx);
}

inline double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

}  // namespace mod_fixture
