// Module 3, "Ember Song": E minor at 125 beats a minute, under the fire and
// the burning credits. Four-bar patterns reused by the order list: an intro,
// a verse, a chorus with the tune, and a break on struck chords, round and
// round for about two minutes, so that two cycles of the credits hear music.
#include <stdexcept>
#include <string>

#include "music/pieces.h"
#include "music/score.h"

namespace music {
namespace {

constexpr size_t kFileSize = 89105;

enum Slot : uint8_t {
  kKick = 1,
  kSnare,
  kHat,
  kOpenHat,
  kCrash,
  kBass,
  kPadMinor,
  kPadMajor,
  kLead,
  kBell,
  kChip,
  kRing,
};

enum Channel { kDrums = 0, kBassCh = 1, kHarmony = 2, kTop = 3 };

const std::vector<Drum> kKit = {{'K', kKick, -1}, {'S', kSnare, -1},   {'s', kSnare, 20}, {'H', kHat, -1},
                                {'h', kHat, 14},  {'O', kOpenHat, -1}, {'C', kCrash, -1}};

const Chord kEm{"E-1", true, "E-1", "E-2", "E-2"};
const Chord kC{"C-2", false, "C-2", "C-3", "C-2"};
const Chord kG{"G-1", false, "G-1", "G-2", "G-2"};
const Chord kD{"D-2", false, "D-2", "D-3", "D-2"};
const Chord kAm{"A-1", true, "A-1", "A-2", "A-2"};
const Chord kB{"B-1", false, "B-1", "B-2", "B-2"};

std::vector<Sample> MakeSamples(size_t ringBytes) {
  std::vector<Sample> s;
  auto add = [&](Sample x, uint8_t volume) {
    x.volume = volume;
    s.push_back(std::move(x));
  };
  add(MakeKick("kick", 2000, 150, 50, 120), 62);
  add(MakeSnare("snare", 2600, 200, 0xF1AE0001u, 118), 48);
  add(MakeHat("hat", 420, 0xF1AE0002u, 100), 24);
  add(MakeHat("open hat", 2400, 0xF1AE0003u, 100), 22);
  add(MakeCrash("crash", 12000, 0xF1AE0004u, 112), 36);
  add(MakeToneLoop("bass", 128, 40, SawHarmonics(28), SawHarmonics(6), 118), 46);
  add(MakeChordLoop("pad minor", 160, {{1, 1}, {6, 5}, {3, 2}, {2, 1}}, 12, 116), 26);
  add(MakeChordLoop("pad major", 160, {{1, 1}, {5, 4}, {3, 2}, {2, 1}}, 12, 116), 26);
  add(MakeToneLoop("lead", 32, 64, PulseHarmonics(9, 64), PulseHarmonics(5, 96), 116), 34);
  add(MakeBell("bell", 12000, 116), 30);
  add(MakeToneLoop("chip", 32, 24, SquareHarmonics(11), SquareHarmonics(5), 110), 22);
  add(MakeChordRing("struck minor", static_cast<int>(ringBytes), {{1, 1}, {6, 5}, {3, 2}, {2, 1}}, 10, 116),
      34);
  s[4].name = "ember song";
  s[9].name = "by zx-nova";
  return s;
}

void Bass(std::vector<Row>& rows, size_t at, const Chord& c) {
  const std::string lo = c.bassLow, hi = c.bassHigh;
  Notes(rows, at, kBassCh, kBass,
        lo + " . . " + lo + " . . " + hi + " . " + lo + " . . " + lo + " . . " + hi + " " + lo);
}

void Harmony(std::vector<Row>& rows, size_t at, const Chord& c, bool arp) {
  if (!arp) {
    Notes(rows, at, kHarmony, c.minor ? kPadMinor : kPadMajor, c.padRoot);
    return;
  }
  const std::string fx = c.minor ? "!037" : "!047";
  std::string text;
  for (int r = 0; r < 16; ++r) text += (r % 4 == 0 ? std::string(c.arpRoot) + fx : fx) + " ";
  Notes(rows, at, kHarmony, kChip, text);
}

// One four-bar pattern over a progression, with the chosen parts.
std::vector<Row> Phrase(const Chord* const chords[4], const char* const top[4], uint8_t topSample, bool beat,
                        bool arp, bool crash) {
  std::vector<Row> rows(64);
  for (int b = 0; b < 4; ++b) {
    const size_t at = static_cast<size_t>(b) * 16;
    if (beat) {
      Drums(rows, at, kDrums, kKit,
            b == 3 ? "K . h . S . h K . K S . S s S S" : "K . h . S . h K . K h . S . O .");
    }
    Bass(rows, at, *chords[b]);
    Harmony(rows, at, *chords[b], arp);
    if (top[b]) Notes(rows, at, kTop, topSample, top[b]);
  }
  if (crash) Drums(rows, 0, kTop, kKit, "C");
  return rows;
}

void Append(std::vector<Row>& song, const std::vector<Row>& part) {
  song.insert(song.end(), part.begin(), part.end());
}

std::vector<Row> Compose() {
  const Chord* verse[4] = {&kEm, &kC, &kG, &kD};
  const Chord* turn[4] = {&kAm, &kC, &kEm, &kB};
  static const char* const kBells[4] = {
      "B-2 . . . G-2 . . . E-2 . . . G-2 . . .", "G-2 . . . E-2 . . . C-2 . . . E-2 . . .",
      "D-3 . . . B-2 . . . G-2 . . . B-2 . . .", "A-2 . . . F#2 . . . D-2 . . . F#2 . . ."};
  static const char* const kTune[4] = {
      "E-3 . . . G-3 . . . F#3 . E-3 . D-3 . B-2 .", "C-3 . . . E-3 . G-3 . . . E-3 . C-3 . . .",
      "B-2 . . . D-3 . G-3 . . . F#3 . G-3 . A-3 .", "F#3 . . . . . D-3 . A-2 . . . D-3 . F#3 ."};
  static const char* const kAnswer[4] = {
      "A-2 . . . C-3 . E-3 . . . A-3 . G-3 . E-3 .", "G-3 . . . E-3 . C-3 . . . E-3 . G-3 . . .",
      "B-3 . . . G-3 . E-3 . . . G-3 . B-2 . . .", "D#3 . . . F#3 . . . B-3 . . . A-3 . F#3 ."};
  static const char* const kNone[4] = {nullptr, nullptr, nullptr, nullptr};

  const std::vector<Row> intro = Phrase(verse, kBells, kBell, false, false, false);
  const std::vector<Row> groove = Phrase(verse, kBells, kBell, true, false, true);
  const std::vector<Row> chorus = Phrase(verse, kTune, kLead, true, true, true);
  const std::vector<Row> answer = Phrase(turn, kAnswer, kLead, true, true, false);
  std::vector<Row> fall = Phrase(turn, kNone, kLead, false, false, false);
  for (int b = 0; b < 4; ++b) {  // the break rings on struck chords
    fall[static_cast<size_t>(b) * 16].ch[kHarmony] = Cell{};
    Notes(fall, static_cast<size_t>(b) * 16, kHarmony, kRing, turn[b]->padRoot);
  }
  Drums(fall, 48, kDrums, kKit, ". . . . . . . . S . s . S s S S");

  std::vector<Row> song;
  Append(song, intro);
  for (int round = 0; round < 3; ++round) {
    Append(song, groove);
    Append(song, chorus);
    Append(song, answer);
    Append(song, chorus);
    Append(song, fall);
  }
  // The end, if anyone is still listening: one struck chord.
  std::vector<Row> last(16);
  Drums(last, 0, kDrums, kKit, "K");
  Drums(last, 0, kTop, kKit, "C");
  Notes(last, 0, kHarmony, kRing, "E-1");
  Notes(last, 0, kBassCh, kBass, "E-1 . . . . . . . !A01 !A01 !A01 !A01 !A01 !A01 !A01 !A01");
  Append(song, last);
  return song;
}

}  // namespace

std::vector<uint8_t> ComposeFireSong() {
  Module m;
  m.title = "ember song";
  PackRows(Compose(), m);
  m.samples = MakeSamples(2);
  const size_t left = BytesLeft(m, kFileSize) + 2;
  if (left % 2 != 0 || left < 8000) throw std::logic_error("module 3 does not fit");
  m.samples = MakeSamples(left);
  return WriteModule(m);
}

}  // namespace music
