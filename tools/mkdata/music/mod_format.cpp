/*
 * Turns a stream of song rows into the bytes of a four-channel module. PackRows cuts the rows into
 * patterns and an order list, EndHeldNotes edits those patterns in place, and WriteModule
 * serialises the result. EndHeldNotes reads both the order list and the samples' loop lengths, so
 * it has to run after both are filled and before writing. A row with no column left for a needed
 * command, or a sample or order list out of range, raises std::logic_error.
 */
#include "music/mod_format.h"

#include <algorithm>
#include <stdexcept>

namespace music {
namespace {

// Speed and tempo commands need a free command column on their row.
void PutSpeed(std::array<Cell, kChannels>& row, uint8_t ticksOrBpm) {
  // Takes the first channel whose effect and parameter are both 0, so a second call on the row
  // moves on: speed 6 then tempo 130 on an empty row fill channels 0 and 1. An arpeggio shares
  // effect 0, but its nonzero parameter protects it.
  for (Cell& c : row) {
    if (c.effect == 0 && c.param == 0) {
      c.effect = kSetSpeed;
      c.param = ticksOrBpm;
      return;
    }
  }
  throw std::logic_error("no free command column for a speed change");
}

void PutBreak(std::array<Cell, kChannels>& row) {
  for (Cell& c : row) {
    if (c.effect == 0 && c.param == 0) {
      // The parameter stays 0, so play resumes at row 0 of the next order entry.
      c.effect = kPatternBreak;
      return;
    }
  }
  throw std::logic_error("no free command column for a pattern break");
}

bool SameCell(const Cell& a, const Cell& b) {
  return a.sample == b.sample && a.period == b.period && a.effect == b.effect && a.param == b.param;
}

bool SamePattern(const Pattern& a, const Pattern& b) {
  for (int r = 0; r < kRowsPerPattern; ++r) {
    for (int c = 0; c < kChannels; ++c) {
      if (!SameCell(a.rows[r][c], b.rows[r][c])) return false;
    }
  }
  return true;
}

bool Silences(const Cell& c) {
  // The high digit of an extended command selects its kind: 0xC3 is a note cut, 0xA3 is not.
  return (c.effect == kSetVolume && c.param == 0) || (c.effect == kExtended && c.param >> 4 == 0xC);
}

// A note held over into a pattern that plays or silences the channel within
// its first bar is a tie or a fade; one that goes on into a bar of nothing is
// left hanging.
bool TakenUpInFirstBar(const Pattern& p, int ch) {
  for (int r = 0; r < 16; ++r) {
    const Cell& c = p.rows[static_cast<size_t>(r)][static_cast<size_t>(ch)];
    if (c.period || Silences(c)) return true;
  }
  return false;
}

void PutWordBE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

// Appends to the patterns and order already in the module, so a caller packing afresh clears both
// first. 130 rows give patterns of 64, 64 and 2 rows, the last breaking on its row 1.
void PackRows(const std::vector<Row>& rows, Module& module) {
  for (size_t start = 0; start < rows.size(); start += kRowsPerPattern) {
    const size_t count = std::min<size_t>(kRowsPerPattern, rows.size() - start);
    Pattern p;
    for (size_t r = 0; r < count; ++r) {
      const Row& row = rows[start + r];
      p.rows[r] = row.ch;
      if (r == 0 || row.ticks != rows[start + r - 1].ticks) PutSpeed(p.rows[r], row.ticks);
      // The player reads a speed command's value below 32 as ticks per row, not as a tempo.
      if (row.bpm < 32) throw std::logic_error("tempo below 32");
      if (r == 0 ? row.bpm != 125 : row.bpm != rows[start + r - 1].bpm) PutSpeed(p.rows[r], row.bpm);
    }
    if (count < kRowsPerPattern && start + count < rows.size()) throw std::logic_error("short pattern");
    if (count < kRowsPerPattern) PutBreak(p.rows[count - 1]);
    // Compared after the speed commands are in, so equal notes at different tempos stay separate
    // patterns.
    size_t index = 0;
    while (index < module.patterns.size() && !SamePattern(module.patterns[index], p)) ++index;
    if (index == module.patterns.size()) module.patterns.push_back(p);
    module.order.push_back(static_cast<uint8_t>(index));
  }
}

void EndHeldNotes(Module& module) {
  auto loops = [&](uint8_t sample) {
    return sample >= 1 && sample <= module.samples.size() && module.samples[sample - 1u].loopLength > 0;
  };
  // The looping sample each channel is sounding, 0 for none.
  std::array<uint8_t, kChannels> sounding{};
  // Last sample number named on each channel, kept across patterns because a note with sample 0
  // reuses it.
  std::array<uint8_t, kChannels> instrument{};
  for (size_t i = 0; i < module.order.size(); ++i) {
    // A reference into the shared pattern: a cut written below is heard wherever the order list
    // repeats it.
    Pattern& p = module.patterns[module.order[i]];
    for (const auto& row : p.rows) {
      for (int ch = 0; ch < kChannels; ++ch) {
        const Cell& c = row[static_cast<size_t>(ch)];
        if (c.sample) instrument[static_cast<size_t>(ch)] = c.sample;
        if (c.period)
          sounding[static_cast<size_t>(ch)] =
              loops(instrument[static_cast<size_t>(ch)]) ? instrument[static_cast<size_t>(ch)] : 0;
        // Comes after the strike test, so a note struck with volume 0 in the same cell counts as
        // silent.
        if (Silences(c)) sounding[static_cast<size_t>(ch)] = 0;
      }
    }
    if (i + 1 == module.order.size()) break;
    const Pattern& next = module.patterns[module.order[i + 1]];
    for (int ch = 0; ch < kChannels; ++ch) {
      if (!sounding[static_cast<size_t>(ch)] || TakenUpInFirstBar(next, ch)) continue;
      Cell& last = p.rows[kRowsPerPattern - 1][static_cast<size_t>(ch)];
      // An arpeggio, vibrato or volume command on the last row gives way; a
      // speed, break or jump is the composer's to move.
      if (last.effect != kArpeggio && last.effect != kVibrato && last.effect != kVolumeSlide &&
          last.effect != kSetVolume) {
        throw std::logic_error("no free command column to end a held note");
      }
      // A note struck on the last row itself is let sound for half its row.
      last.effect = last.period ? kExtended : kSetVolume;
      // Cuts at tick 3 of the usual 6; volume 0 would mute the new note at once.
      last.param = last.period ? 0xC3 : 0;
      sounding[static_cast<size_t>(ch)] = 0;
    }
  }
}

size_t FixedBytes(const Module& module) {
  return kHeaderBytes + kPatternBytes * module.patterns.size();
}

std::vector<uint8_t> WriteModule(const Module& module) {
  if (module.samples.size() > kSampleSlots || module.order.empty() || module.order.size() > 128) {
    throw std::logic_error("module out of range");
  }
  size_t sampleBytes = 0;
  for (const Sample& s : module.samples) {
    // Lengths are stored as 16-bit word counts, hence even sizes and the limit of 131070 bytes,
    // which is 65535 words.
    if (s.data.size() % 2 != 0 || s.data.size() > 131070 || s.loopStart % 2 != 0 || s.loopLength % 2 != 0 ||
        s.loopStart + s.loopLength > s.data.size() || s.volume > 64) {
      throw std::logic_error("sample out of range: " + s.name);
    }
    sampleBytes += s.data.size();
  }
  std::vector<uint8_t> out(FixedBytes(module) + sampleBytes + 1, 0);
  std::copy_n(module.title.begin(), std::min<size_t>(20, module.title.size()), out.begin());
  for (size_t i = 0; i < module.samples.size(); ++i) {
    const Sample& s = module.samples[i];
    uint8_t* rec = out.data() + 20 + 30 * i;
    std::copy_n(s.name.begin(), std::min<size_t>(22, s.name.size()), rec);
    PutWordBE(rec + 22, static_cast<uint32_t>(s.data.size() / 2));
    rec[25] = s.volume;
    PutWordBE(rec + 26, s.loopLength ? s.loopStart / 2 : 0);
    // A loop length of one word is the format's mark for a sample that does not loop.
    PutWordBE(rec + 28, s.loopLength ? s.loopLength / 2 : 1);
  }
  for (size_t i = module.samples.size(); i < kSampleSlots; ++i) PutWordBE(out.data() + 20 + 30 * i + 28, 1);
  out[950] = static_cast<uint8_t>(module.order.size());
  out[951] = 127;
  std::copy(module.order.begin(), module.order.end(), out.begin() + 952);
  std::copy_n("M.K.", 4, out.begin() + 1080);
  uint8_t* p = out.data() + kHeaderBytes;
  for (const Pattern& pat : module.patterns) {
    for (const auto& row : pat.rows) {
      for (const Cell& c : row) {
        // Sample 18 (0x12), period 428 (0x1AC), effect 0xC and parameter 0x40 become 11 AC 2C 40
        // in hex.
        p[0] = static_cast<uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F));
        p[1] = static_cast<uint8_t>(c.period);
        p[2] = static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F));
        p[3] = c.param;
        p += 4;
      }
    }
  }
  // Data must follow slot order, since the file stores lengths but no offsets.
  for (const Sample& s : module.samples) {
    for (int8_t v : s.data) *p++ = static_cast<uint8_t>(v);
  }
  return out;
}

}  // namespace music
