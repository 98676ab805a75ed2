// Writing music into a stream of rows from short texts, one token per row:
//   "."        nothing
//   "A-1" "C#2" a note (octaves 1 to 3), played with the track's sample
//   "K" "s"     a drum of the kit (letters)
//   "="        the channel falls silent (volume 0)
// A note or drum may carry "@NN" (volume, decimal) and "!XYY" (command X in
// hex, parameter YY in hex); "!XYY" alone puts just the command.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "music/mod_format.h"

namespace music {

// Note numbers count semitones from C-1 (0) to B-3 (35).
int ParseNote(std::string_view name);
uint16_t NotePeriod(int note);
std::string NoteName(int note);  // "C-1" .. "B-3", sharps for the black keys

// The same text with every note moved by `semitones` (commands and rests unchanged).
std::string Transpose(std::string_view text, int semitones);

struct Drum {
  char key;
  uint8_t sample;
  int volume;  // -1 for the sample's own volume
};

// Grows the stream when the text runs past its end.
void Notes(std::vector<Row>& rows, size_t at, int ch, uint8_t sample, std::string_view text);
void Drums(std::vector<Row>& rows, size_t at, int ch, const std::vector<Drum>& kit, std::string_view text);
void Command(std::vector<Row>& rows, size_t at, int ch, uint8_t effect, uint8_t param);

// Gives the bar of `count` rows from `at` the length `ticks` in all, with rows
// of the base length and the odd ticks spread evenly over the bar.
void FitTicks(std::vector<Row>& rows, size_t at, size_t count, int ticks);

// Total length of the rows before `end`, in ticks.
int64_t TicksBefore(const std::vector<Row>& rows, size_t end);

}  // namespace music
