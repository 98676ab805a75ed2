/*
 * Turns strings of notes and drum letters into rows of cells, and sets how many ticks rows last.
 * Notes and Drums split their text with ForTokens, one token to a row, fetch the cell through At,
 * and hand what follows the note or letter to Suffixes. They write over cells already there, so
 * the order of calls decides what remains. Timing is kept apart in each row's ticks, which
 * FitTicks sets and TicksBefore adds up.
 */
#include "music/score.h"

#include <stdexcept>
#include <string>

namespace music {
namespace {

// ProTracker's periods for finetune 0, C-1 to B-3.
constexpr uint16_t kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                   428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                   214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw std::invalid_argument("bad hex digit");
}

// Grows the rows as needed, so text may run past the end. Growing can move them all, so use the
// reference before the next call.
Cell& At(std::vector<Row>& rows, size_t row, int ch) {
  if (rows.size() <= row) rows.resize(row + 1);
  return rows[row].ch[static_cast<size_t>(ch)];
}

// Applies the "@NN" and "!XYY" suffixes of a token to its cell.
void Suffixes(std::string_view tail, Cell& cell) {
  // A cell holds one command, so the last suffix wins: "@20!A02" ends as effect 10 with parameter
  // 2, and the volume is lost.
  while (!tail.empty()) {
    if (tail[0] == '@') {
      size_t n = 1;
      int v = 0;
      while (n < tail.size() && tail[n] >= '0' && tail[n] <= '9') v = v * 10 + (tail[n++] - '0');
      if (v > 64) throw std::invalid_argument("volume above 64");
      cell.effect = kSetVolume;
      cell.param = static_cast<uint8_t>(v);
      tail.remove_prefix(n);
    } else if (tail[0] == '!' && tail.size() >= 4) {
      cell.effect = static_cast<uint8_t>(HexDigit(tail[1]));
      cell.param = static_cast<uint8_t>(HexDigit(tail[2]) * 16 + HexDigit(tail[3]));
      tail.remove_prefix(4);
    } else {
      throw std::invalid_argument("bad token suffix: " + std::string(tail));
    }
  }
}

// Rows count tokens, not characters, so extra spaces, bars and line breaks shift nothing.
template <typename F>
void ForTokens(std::string_view text, F&& each) {
  size_t row = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '|' || text[i] == '\n')) ++i;
    if (i >= text.size()) break;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '|' && text[j] != '\n') ++j;
    each(row++, text.substr(i, j - i));
    i = j;
  }
}

}  // namespace

// Semitones above C-1: "F#2" is 5 + 1 + 12 = 18.
int ParseNote(std::string_view name) {
  static const int kLetter[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() != 3 || name[0] < 'A' || name[0] > 'G') throw std::invalid_argument("bad note");
  int n = kLetter[name[0] - 'A'];
  if (name[1] == '#')
    ++n;
  else if (name[1] == 'b')
    --n;
  else if (name[1] != '-')
    throw std::invalid_argument("bad note");
  const int octave = name[2] - '1';
  if (octave < 0 || octave > 2) throw std::invalid_argument("octave out of range");
  n += 12 * octave;
  // An accidental can still leave the range after the octave has passed: "Cb1" gives -1 and "B#3"
  // gives 36.
  if (n < 0 || n > 35) throw std::invalid_argument("note out of range");
  return n;
}

// Does not check its index, so the note must be 0 to 35, as ParseNote returns it.
uint16_t NotePeriod(int note) {
  return kPeriods[note];
}

// Writes sharps only, so a flat sent through Transpose comes back respelled: "Bb2" becomes "A#2".
std::string NoteName(int note) {
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                         "F#", "G-", "G#", "A-", "A#", "B-"};
  if (note < 0 || note > 35) throw std::invalid_argument("note out of range");
  return kNames[note % 12] + std::to_string(note / 12 + 1);
}

std::string Transpose(std::string_view text, int semitones) {
  std::string out;
  ForTokens(text, [&](size_t, std::string_view tok) {
    if (!out.empty()) out += ' ';
    // Rests, "=" and bare suffixes pass unchanged, while "B-2!A02" raised by 2 becomes "C#3!A02".
    // A drum token such as "C!A02" would be read as a note and throw.
    if (tok.size() >= 3 && tok[0] >= 'A' && tok[0] <= 'G') {
      out += NoteName(ParseNote(tok.substr(0, 3)) + semitones);
      tok.remove_prefix(3);
    }
    out += tok;
  });
  return out;
}

void Notes(std::vector<Row>& rows, size_t at, int ch, uint8_t sample, std::string_view text) {
  ForTokens(text, [&](size_t r, std::string_view tok) {
    if (tok == ".") {
      // A rest leaves its cell as it was but still makes sure the row exists.
      At(rows, at + r, ch);
      return;
    }
    Cell& cell = At(rows, at + r, ch);
    // Silences by volume 0 and leaves the cell's sample and period alone.
    if (tok[0] == '=') {
      cell.effect = kSetVolume;
      cell.param = 0;
      return;
    }
    // A token that is only a suffix sets no sample or period, so it works on the note already
    // sounding.
    if (tok[0] != '!' && tok[0] != '@') {
      cell.sample = sample;
      // ParseNote throws on fewer than three characters, which keeps the removal below within the
      // token.
      cell.period = NotePeriod(ParseNote(tok.substr(0, 3)));
      tok.remove_prefix(3);
    }
    Suffixes(tok, cell);
  });
}

void Drums(std::vector<Row>& rows, size_t at, int ch, const std::vector<Drum>& kit, std::string_view text) {
  ForTokens(text, [&](size_t r, std::string_view tok) {
    Cell& cell = At(rows, at + r, ch);
    if (tok == ".") return;
    if (tok[0] != '!' && tok[0] != '@') {
      const Drum* drum = nullptr;
      for (const Drum& d : kit) {
        if (d.key == tok[0]) drum = &d;
      }
      if (!drum) throw std::invalid_argument("no such drum: " + std::string(tok));
      cell.sample = drum->sample;
      cell.period = NotePeriod(12);  // drums are made for C-2
      // A negative volume leaves the command column free. Otherwise the kit's volume goes in
      // first, so a suffix on the token can replace it.
      if (drum->volume >= 0) {
        cell.effect = kSetVolume;
        cell.param = static_cast<uint8_t>(drum->volume);
      }
      tok.remove_prefix(1);
    }
    Suffixes(tok, cell);
  });
}

void Command(std::vector<Row>& rows, size_t at, int ch, uint8_t effect, uint8_t param) {
  Cell& cell = At(rows, at, ch);
  cell.effect = effect;
  cell.param = param;
}

// The steps add up to exactly `extra`, so the total is met: 194 ticks over 16 rows give 12 each,
// with 13 on rows 7 and 15. The count must not be zero, and each row's share must fit in a byte.
void FitTicks(std::vector<Row>& rows, size_t at, size_t count, int ticks) {
  if (rows.size() < at + count) rows.resize(at + count);
  const int n = static_cast<int>(count);
  const int base = ticks / n;
  const int extra = ticks % n;
  for (int r = 0; r < n; ++r) {
    // Row r gets one tick more when the running share of extra ticks steps up.
    const int more = ((r + 1) * extra) / n - (r * extra) / n;
    rows[at + static_cast<size_t>(r)].ticks = static_cast<uint8_t>(base + more);
  }
}

// The tick at which row `end` starts, its own length left out.
int64_t TicksBefore(const std::vector<Row>& rows, size_t end) {
  int64_t t = 0;
  for (size_t i = 0; i < end && i < rows.size(); ++i) t += rows[i].ticks;
  return t;
}

}  // namespace music
