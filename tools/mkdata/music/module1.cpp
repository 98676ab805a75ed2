// Module 1, "Zeltrax Opening": A minor at 125 beats a minute. Four bars of
// intro swell up to the first title word; then one bar per title word, each
// word landing on a downbeat with a crash, a bass note and a new chord; a
// short break on the last word; and the driving section under the dot field.
#include <stdexcept>
#include <string>

#include "music/pieces.h"
#include "music/score.h"
#include "music/title_timing.h"

namespace music {
namespace {

constexpr size_t kFileSize = 88713;
constexpr int64_t kTickMicros = 20000;  // one tick at 125 beats a minute
constexpr int kRowTicks = 6;

enum Slot : uint8_t {
  kKick = 1,
  kSnare,
  kHat,
  kOpenHat,
  kTom,
  kCrash,
  kBass,
  kPadMinor,
  kPadMajor,
  kLead,
  kArp,
  kSwell,
};

enum Channel { kDrums = 0, kBassCh = 1, kHarmony = 2, kTop = 3 };

const std::vector<Drum> kKit = {{'K', kKick, -1},    {'S', kSnare, -1}, {'s', kSnare, 22}, {'H', kHat, -1},
                                {'O', kOpenHat, -1}, {'T', kTom, -1},   {'C', kCrash, -1}, {'X', kCrash, 64}};

const Chord kAm{"A-2", true, "A-1", "A-2", "A-2"};
const Chord kF{"F-2", false, "F-1", "F-2", "F-2"};
const Chord kG{"G-2", false, "G-1", "G-2", "G-2"};
const Chord kEm{"E-2", true, "E-1", "E-2", "E-2"};
const Chord kC{"C-3", false, "C-2", "C-3", "C-2"};
const Chord kDm{"D-3", true, "D-2", "D-3", "D-2"};
const Chord kE{"E-2", false, "E-1", "E-2", "E-2"};

int64_t MicrosToTicks(int64_t us) {
  return (us + kTickMicros / 2) / kTickMicros;
}

std::vector<Sample> MakeSamples(size_t swellBytes) {
  std::vector<Sample> s;
  auto add = [&](Sample x, uint8_t volume) {
    x.volume = volume;
    s.push_back(std::move(x));
  };
  add(Saturate(MakeKick("kick", 3200, 170, 62, 124), 64), 64);
  add(Saturate(MakeSnare("snare", 3400, 200, 0x5EED0001u, 124), 56), 64);
  add(MakeHat("hat", 2000, 0x5EED0002u, 124), 40);
  add(MakeHat("open hat", 3600, 0x5EED0003u, 124), 40);
  add(MakeKick("tom", 3000, 220, 95, 122), 50);
  add(MakeCrash("crash", 15000, 0x5EED0004u, 122), 40);
  add(Saturate(MakeToneLoop("bass", 128, 40, SawHarmonics(30), SawHarmonics(7), 118), 40), 60);
  add(Saturate(MakeChordLoop("pad minor", 160, {{1, 1}, {6, 5}, {3, 2}, {2, 1}}, 14, 120), 48), 54);
  add(Saturate(MakeChordLoop("pad major", 160, {{1, 1}, {5, 4}, {3, 2}, {2, 1}}, 14, 120), 48), 54);
  // The fanfare's brass: a narrow pulse that blares on the attack and mellows.
  add(MakeToneLoop("brass", 32, 64, PulseHarmonics(15, 56), PulseHarmonics(9, 88), 122), 58);
  add(MakeToneLoop("chip", 32, 24, SquareHarmonics(11), SquareHarmonics(5), 116), 24);
  add(MakeSwell("swell", static_cast<int>(swellBytes), 0x5EED0005u, 112), 44);
  s[5].name = "music by tarnik";  // the composer's mark, in the crash's name
  return s;
}

// The bass, drum and harmony parts of one bar over a chord.
void Bar(std::vector<Row>& rows, size_t at, const Chord& c, const char* drums, bool busyBass, bool pad) {
  Drums(rows, at, kDrums, kKit, drums);
  const std::string lo = c.bassLow, hi = c.bassHigh;
  const std::string bass = busyBass ? lo + " . " + hi + " . " + lo + " " + lo + " " + hi + " . " + lo +
                                          " . " + hi + " . " + lo + " " + lo + " " + hi + " " + lo
                                    : lo + " . " + hi + " . " + lo + " . " + hi + " . " + lo + " . " + hi +
                                          " . " + lo + " . " + hi + " .";
  Notes(rows, at, kBassCh, kBass, bass);
  if (pad) Notes(rows, at, kHarmony, c.minor ? kPadMinor : kPadMajor, c.padRoot);
}

// The chip arpeggio over a chord: every row keeps the arpeggio going.
void Arp(std::vector<Row>& rows, size_t at, const Chord& c) {
  const std::string root = c.arpRoot;
  const std::string fx = c.minor ? "!037" : "!047";
  std::string text;
  for (int r = 0; r < 16; ++r) text += (r % 4 == 0 ? root + fx : fx) + " ";
  Notes(rows, at, kHarmony, kArp, text);
}

void Crash(std::vector<Row>& rows, size_t at) {
  Drums(rows, at, kTop, kKit, "C");
}

// Held lead notes get a gentle vibrato.
void Vibrato(std::vector<Row>& rows, size_t from, size_t to) {
  bool held = false;
  for (size_t r = from; r < to; ++r) {
    Cell& c = rows[r].ch[kTop];
    if (c.period) {
      held = c.sample == kLead;
    } else if (held && c.effect == 0 && c.param == 0) {
      c.effect = kVibrato;
      c.param = 0x43;
    }
  }
}

std::vector<Row> Compose(size_t swellBytes) {
  std::vector<Row> rows;
  const auto words = TitleWordStartMicros();
  int64_t wordTick[kTitleWordCount + 1];
  for (int i = 0; i < kTitleWordCount; ++i) wordTick[i] = MicrosToTicks(words[i]);
  wordTick[kTitleWordCount] = MicrosToTicks(TitleWordsEndMicros());  // the dot field appears

  // Intro: four bars fitted to end on the first word.
  rows.resize(64);
  FitTicks(rows, 0, 64, static_cast<int>(wordTick[0]));
  for (int r = 0; r < 64; ++r) {  // the pad swells in over the first bar and a half
    const int vol = r < 24 ? 8 + r * 2 : 56;
    const std::string t = (r == 0 ? std::string("A-2") : std::string()) + "@" + std::to_string(vol);
    Notes(rows, static_cast<size_t>(r), kHarmony, kPadMinor, t);
  }
  Notes(rows, 16, kHarmony, kPadMajor, "F-2@40");
  Notes(rows, 32, kHarmony, kPadMajor, "G-2");
  Notes(rows, 48, kHarmony, kPadMinor, "E-2");
  Notes(rows, 32, kBassCh, kBass, "G-1 . . . . . . . . . . . G-2 . G-1 .");
  Notes(rows, 48, kBassCh, kBass, "E-1 . . . . . . . E-2 . E-1 . E-2 . E-1 .");
  Drums(rows, 32, kDrums, kKit, "K . . . . . . . K . . . . . . .");
  Drums(rows, 48, kDrums, kKit, "K . . . s . . . S . s . S s S S");
  // The swell ends on the first word, where the crash cuts it at its loudest.
  const int64_t swellTicks = static_cast<int64_t>(swellBytes) * 50 / kRate;
  size_t swellRow = 0;
  while (swellRow + 1 < 64 && TicksBefore(rows, swellRow + 1) <= wordTick[0] - swellTicks) ++swellRow;
  Drums(rows, swellRow, kTop, {{'W', kSwell, -1}}, "W");

  // Title words: one bar from each word to the next.
  const Chord* title[kTitleWordCount] = {&kAm, &kF,  &kG, &kEm, &kAm, &kF, &kC, &kG,
                                         &kDm, &kAm, &kF, &kG,  &kAm, &kF, &kE, &kAm};
  static const char* const kAnswer[15] = {
      // The first four words are announced by brass calls up the chord.
      ". . . . . . A-2 . C-3 . E-3 . . . . .",       ". . . . . . A-2 . C-3 . F-3 . . . . .",
      ". . . . . . B-2 . D-3 . G-3 . . . . .",       ". . . . . . B-2 . E-3 . G-3 . . . . .",
      ". . . . . . E-2 . A-2 . C-3 . B-2 . A-2 .",   ". . . . . . A-2 . C-3 . F-3 . E-3 . C-3 .",
      ". . . . . . G-2 . C-3 . E-3 . D-3 . C-3 .",   ". . . . . . B-2 . D-3 . G-3 . F#3 . D-3 .",
      ". . . . . . A-2 . D-3 . F-3 . E-3 . D-3 .",   ". . . . . . C-3 . E-3 . A-3 . G-3 . E-3 .",
      ". . . . . . F-3 . E-3 . C-3 . A-2 . C-3 .",   ". . . . . . D-3 . B-2 . G-2 . B-2 . D-3 .",
      ". . . . E-3 . . . C-3 . . . A-2 . B-2 C-3",   ". . . . A-2 . . . C-3 . . . F-3 . E-3 D-3",
      ". . . . E-3 . D-3 . C-3 . B-2 . G#2 . B-2 .",
  };
  size_t at = 64;
  for (int w = 0; w < 15; ++w) {
    const char* drums = w < 3    ? "K . H H H . H H S . H H K . H ."
                        : w == 3 ? "K . H H H . H H S . H H K . s S"
                        : w < 12 ? "K . H H S . H H K H K H S . . ."
                        : w < 14 ? "K H H H S . H K H K H . s . . ."
                                 : "K H H H S . H K S H S . S S . .";
    Bar(rows, at, *title[w], drums, w >= 12, true);
    // The chord sinks at the end of the bar so the next word's chord lands fresh.
    Notes(rows, at + 11, kHarmony, 0, "!A01 !A01 !A01 !A01 !A01");
    Drums(rows, at, kTop, kKit, "X");
    Notes(rows, at, kTop, Slot::kLead, kAnswer[w]);
    Notes(rows, at + 13, kTop, 0, "= = =");  // a breath before the next word
    FitTicks(rows, at, 16, static_cast<int>(wordTick[w + 1] - wordTick[w]));
    at += 16;
  }
  // "SEE NOW": the hit, a breath, and a roll into the dot field.
  Drums(rows, at, kDrums, kKit, "K . H H H H . T H T S S S");
  Notes(rows, at, kBassCh, kBass, "A-1");
  Notes(rows, at, kHarmony, kPadMinor, "A-2 . . . . . . !A02 !A02 !A02 !A02 !A02 !A02");
  Crash(rows, at);
  FitTicks(rows, at, 13, static_cast<int>(wordTick[16] - wordTick[15]));
  at += 13;

  // The drive: Am F C G twice, then Dm F G E, under a running lead.
  const Chord* drive[12] = {&kAm, &kF, &kC, &kG, &kAm, &kF, &kC, &kG, &kDm, &kF, &kG, &kE};
  static const char* const kTune[12] = {
      ". . E-3 . A-3 . . . G-3 . E-3 . . . D-3 E-3",   "C-3 . . . A-2 . C-3 . F-3 . E-3 . C-3 . A-2 .",
      "G-2 . . . C-3 . E-3 . G-3 . . . E-3 . D-3 .",   "D-3 . . . B-2 . G-2 . B-2 . D-3 . G-3 . F#3 .",
      ". . E-3 . A-3 . . . B-3 . A-3 . G-3 . E-3 .",   "F-3 . . . E-3 . C-3 . A-2 . . . C-3 . E-3 .",
      "G-3 . . . E-3 . G-3 . C-3 . . . D-3 . E-3 .",   "D-3 . . . . . . . B-2 . D-3 . G-3 . . .",
      ". . D-3 . F-3 . A-3 . . . G-3 . F-3 . E-3 .",   "F-3 . . . C-3 . A-2 . C-3 . F-3 . A-3 . G-3 .",
      "G-3 . . . D-3 . B-2 . D-3 . G-3 . B-3 . A-3 .", "G#3 . . . E-3 . B-2 . G#2 . B-2 . E-3 . D-3 .",
  };
  const size_t driveStart = at;
  for (int b = 0; b < 12; ++b) {
    const char* drums = b % 4 == 3 ? "K . H H S . H K . K S . S S S S" : "K . H H S . H K . K H . S . H H";
    Bar(rows, at, *drive[b], drums, true, b < 4);
    if (b >= 4) Arp(rows, at, *drive[b]);
    Notes(rows, at, kTop, Slot::kLead, kTune[b]);
    if (b % 4 == 0) Crash(rows, at);
    FitTicks(rows, at, 16, 16 * kRowTicks);
    at += 16;
  }
  Vibrato(rows, driveStart, at);
  // The end: a last chord that rings out.
  Drums(rows, at, kDrums, kKit, "K");
  Notes(rows, at, kBassCh, kBass, "A-1 . . . . . . . !A01 !A01 !A01 !A01 !A01 !A01 !A01 !A01");
  Notes(rows, at, kHarmony, kPadMinor, "A-2 . . . . . . . !A01 !A01 !A01 !A01 !A01 !A01 !A01 !A01");
  Crash(rows, at);
  FitTicks(rows, at, 16, 16 * kRowTicks);
  at += 16;
  Notes(rows, at, kBassCh, kBass, "!A02 !A02 !A02 !A02 !A02 !A02 !A02 !A02 = . . . . . . .");
  Notes(rows, at, kHarmony, kPadMinor, "!A01 !A01 !A01 !A01 !A01 !A01 !A01 !A01 !A02 !A02 !A02 !A02 = . . .");
  FitTicks(rows, at, 16, 16 * kRowTicks);
  return rows;
}

}  // namespace

std::vector<uint8_t> ComposeOpening() {
  Module m;
  m.title = "zeltrax opening";
  // The swell takes whatever room the file has left; its length moves only
  // its start within the intro, so the patterns come out the same.
  const std::vector<Row> first = Compose(16000);
  PackRows(first, m);
  m.samples = MakeSamples(2);
  const size_t left = BytesLeft(m, kFileSize) + 2;
  if (left % 2 != 0 || left < 8000) throw std::logic_error("module 1 does not fit");
  m.patterns.clear();
  m.order.clear();
  PackRows(Compose(left), m);
  m.samples = MakeSamples(left);
  EndHeldNotes(m);
  return WriteModule(m);
}

}  // namespace music
