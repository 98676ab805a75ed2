#include "music/mod_lint.h"

#include <algorithm>
#include <array>

#include "music/mod_format.h"
#include "music/score.h"

namespace music {
namespace {

struct RawCell {
  uint16_t period;
  uint8_t effect;
  uint8_t param;
};

RawCell CellAt(const std::vector<uint8_t>& m, size_t pattern, int row, int ch) {
  const uint8_t* b = m.data() + kHeaderBytes + kPatternBytes * pattern + 16 * static_cast<size_t>(row) +
                     4 * static_cast<size_t>(ch);
  return {static_cast<uint16_t>(((b[0] & 0x0F) << 8) | b[1]), static_cast<uint8_t>(b[2] & 0x0F), b[3]};
}

// The note of a period of the table, -1 for one outside it.
int NoteOf(uint16_t period) {
  for (int n = 0; n < 36; ++n) {
    if (NotePeriod(n) == period) return n;
  }
  return -1;
}

std::string Place(size_t pattern, int row, int ch) {
  return "pattern " + std::to_string(pattern) + " row " + std::to_string(row) + " channel " +
         std::to_string(ch);
}

// Every loop jump needs its start earlier in the same pattern and channel,
// and every start a jump after it there.
void LintLoops(const std::vector<uint8_t>& m, size_t pattern, std::vector<std::string>& out) {
  for (int ch = 0; ch < kChannels; ++ch) {
    int start = -1;
    for (int row = 0; row < kRowsPerPattern; ++row) {
      const RawCell c = CellAt(m, pattern, row, ch);
      if (c.effect != kExtended || c.param >> 4 != 0x6) continue;
      if ((c.param & 0xF) == 0) {
        start = row;
      } else if (start < 0) {
        out.push_back(Place(pattern, row, ch) + ": loop jump without a loop start in its channel");
      } else {
        start = -1;
      }
    }
    if (start >= 0) out.push_back(Place(pattern, start, ch) + ": loop start without a jump in its channel");
  }
}

}  // namespace

std::vector<std::string> LintModule(const std::vector<uint8_t>& m) {
  std::vector<std::string> out;
  if (m.size() < kHeaderBytes) return {"shorter than a module's header"};
  const size_t songLength = m[950];
  size_t patterns = 0;
  for (size_t i = 0; i < 128; ++i) patterns = std::max<size_t>(patterns, m[952 + i] + 1u);
  size_t samples = 0;
  for (size_t s = 0; s < kSampleSlots; ++s)
    samples += 2u * ((m[20 + 30 * s + 22] << 8) | m[20 + 30 * s + 23]);
  const size_t used = kHeaderBytes + kPatternBytes * patterns + samples;
  if (used > m.size()) return {"the patterns and samples run past the end of the file"};
  // Sample lengths count words: an odd file size leaves one byte over, an even one none.
  if (m.size() - used > m.size() % 2) {
    out.push_back(std::to_string(m.size() - used) + " bytes after the last sample");
  }
  for (size_t p = 0; p < patterns; ++p) LintLoops(m, p, out);
  // Arpeggios, each against the note its channel plays there, in the order
  // the song plays (a note struck in one pattern carries into the next).
  std::array<int, kChannels> note{};
  note.fill(-1);
  std::vector<bool> reported(patterns * kRowsPerPattern * kChannels, false);
  for (size_t i = 0; i < songLength; ++i) {
    const size_t p = m[952 + i];
    for (int pass = 0; pass < 2; ++pass) {  // a loop's second pass starts from the notes the first left
      for (int row = 0; row < kRowsPerPattern; ++row) {
        for (int ch = 0; ch < kChannels; ++ch) {
          const RawCell c = CellAt(m, p, row, ch);
          if (c.period) note[static_cast<size_t>(ch)] = NoteOf(c.period);
          if (c.effect != kArpeggio || c.param == 0) continue;
          const int n = note[static_cast<size_t>(ch)];
          const int top = n + std::max(c.param >> 4, c.param & 0xF);
          const size_t k =
              (p * kRowsPerPattern + static_cast<size_t>(row)) * kChannels + static_cast<size_t>(ch);
          if ((n < 0 || top > 35) && !reported[k]) {
            reported[k] = true;
            out.push_back(Place(p, row, ch) + (n < 0 ? ": arpeggio on a note outside the period table"
                                                     : ": arpeggio reaches " + std::to_string(top - 35) +
                                                           " semitones above B-3"));
          }
        }
      }
    }
  }
  return out;
}

}  // namespace music
