// The four-channel 31-instrument "M.K." module: the records a piece is written
// into, and the writer that lays them out byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

inline constexpr int kChannels = 4;
inline constexpr int kRowsPerPattern = 64;
inline constexpr int kSampleSlots = 31;
inline constexpr size_t kHeaderBytes = 1084;
inline constexpr size_t kPatternBytes = 1024;

// Effect numbers of the ProTracker command column that the pieces use.
enum Effect : uint8_t {
  kArpeggio = 0x0,
  kPortaUp = 0x1,
  kPortaDown = 0x2,
  kVibrato = 0x4,
  kVolumeSlide = 0xA,
  kSetVolume = 0xC,
  kPatternBreak = 0xD,
  kExtended = 0xE,
  kSetSpeed = 0xF,
};

struct Cell {
  uint8_t sample = 0;   // 1..31, 0 keeps the channel's instrument
  uint16_t period = 0;  // Amiga period, 0 for no new note
  uint8_t effect = 0;
  uint8_t param = 0;
};

// One row of the song as composed, with how many ticks it lasts (the speed).
struct Row {
  std::array<Cell, kChannels> ch{};
  uint8_t ticks = 6;
  uint8_t bpm = 125;  // ticks of 2.5 / bpm seconds
};

struct Pattern {
  std::array<std::array<Cell, kChannels>, kRowsPerPattern> rows{};
};

struct Sample {
  std::string name;
  std::vector<int8_t> data;  // even length
  uint32_t loopStart = 0;    // bytes, even
  uint32_t loopLength = 0;   // bytes, even; 0 for a one-shot sample
  uint8_t volume = 64;
};

struct Module {
  std::string title;
  std::vector<Sample> samples;  // slot 1 first, at most 31
  std::vector<Pattern> patterns;
  std::vector<uint8_t> order;
};

// Cuts a composed row stream into patterns: each pattern starts by setting its
// speed (and its tempo when that is not the player's default of 125), every
// change of row length or tempo sets it again, a stream that ends
// inside a pattern breaks out of it, and patterns that come out identical are
// stored once and repeated in the order list.
void PackRows(const std::vector<Row>& rows, Module& module);

// Silences, on the last row of a pattern, every looping note that would sound
// on into a pattern of the order list that neither strikes a new note on that
// channel nor silences it in its first bar of 16 rows (call once the samples
// are in place).
void EndHeldNotes(Module& module);

// Bytes taken by everything except the sample data and the one trailing byte.
size_t FixedBytes(const Module& module);

// The module file: header, patterns, sample data and one trailing byte (sample
// lengths are counted in words, so an odd file size leaves one byte over).
std::vector<uint8_t> WriteModule(const Module& module);

}  // namespace music
