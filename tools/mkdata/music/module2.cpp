// Module 2, "Wave Carpet": B minor / D major at an unhurried 107 beats a
// minute (rows of 7 ticks), for the dot-picture wave and the morph cloud. A
// calm first section of struck chords and bells that grows a shaker beat and a
// glassy tune; a bar at half pace in which a noise swell rises into 0:33, where
// the wipe opens the screen and the full second section starts; a broadened
// last bar resolves onto one hit where the cloud flies through the screen at
// 1:12, and the band dies away before the morph stops the music.
#include <stdexcept>
#include <string>

#include "music/pieces.h"
#include "music/score.h"

namespace music {
namespace {

constexpr size_t kFileSize = 163985;
constexpr int kWipeTicks = 33 * 50;  // 0:33.00 in ticks of 20 ms
constexpr int kRowTicks = 7;
constexpr int kFirstBars = 13;      // before the bar that holds its breath
constexpr int kFinalRowTicks = 10;  // the last two bars, broadened so the hit lands on 1:12.04

enum Slot : uint8_t {
  kKick = 1,
  kSnare,
  kHat,
  kCrash,
  kBass,
  kPadMinor,
  kPadMajor,
  kBell,
  kLead,
  kRingMinor,
  kRingMajor,
  kChip,
  kSwell,
};

enum Channel { kDrums = 0, kBassCh = 1, kHarmony = 2, kTop = 3 };

const std::vector<Drum> kKit = {{'K', kKick, -1}, {'S', kSnare, -1}, {'s', kSnare, 20},
                                {'H', kHat, -1},  {'h', kHat, 36},   {'C', kCrash, -1}};

const Chord kBm{"B-2", true, "B-1", "B-2", "B-2"};
const Chord kG{"G-2", false, "G-1", "G-2", "G-2"};
const Chord kD{"D-3", false, "D-2", "D-3", "D-2"};
const Chord kA{"A-2", false, "A-1", "A-2", "A-2"};
const Chord kEm{"E-2", true, "E-1", "E-2", "E-2"};
const Chord kFsm{"F#2", true, "F#1", "F#2", "F#2"};

std::vector<Sample> MakeSamples(size_t swellBytes) {
  std::vector<Sample> s;
  auto add = [&](Sample x, uint8_t volume) {
    x.volume = volume;
    s.push_back(std::move(x));
  };
  // A soft kit: a round, long kick, a short high snare like a clap, a shaker.
  add(Saturate(MakeKick("kick", 2600, 160, 75, 124), 80), 58);
  add(Saturate(MakeSnare("snare", 2600, 260, 0x0CEA0001u, 124), 90), 64);
  add(MakeHat("shaker", 3400, 0x0CEA0002u, 124), 52);
  add(MakeCrash("crash", 18000, 0x0CEA0003u, 122), 40);
  add(Saturate(Brighten(MakeToneLoop("bass", 64, 80, SawHarmonics(24), SquareHarmonics(11), 118), 128), 64),
      38);
  add(Saturate(Brighten(MakeChordLoop("pad minor", 160, {{1, 1}, {6, 5}, {3, 2}, {2, 1}}, 12, 120), 128), 64),
      64);
  add(Saturate(Brighten(MakeChordLoop("pad major", 160, {{1, 1}, {5, 4}, {3, 2}, {2, 1}}, 12, 120), 128), 64),
      64);
  add(Saturate(MakeBell("bell", 16000, 122), 40), 60);
  // The glass lead: a sine with a shimmer of high even partials.
  add(Saturate(Brighten(MakeToneLoop("glass", 32, 64, {32767, 0, 0, 16000, 0, 12000, 0, 9000},
                                     {32767, 0, 0, 12000, 0, 8000, 0, 5000}, 122),
                        128),
               40),
      60);
  add(Saturate(MakeChordRing("struck minor", 24000, {{1, 1}, {6, 5}, {3, 2}, {2, 1}, {12, 5}}, 10, 122), 64),
      64);
  add(Saturate(MakeChordRing("struck major", 24000, {{1, 1}, {5, 4}, {3, 2}, {2, 1}, {5, 2}}, 10, 122), 64),
      64);
  add(MakeToneLoop("chip", 32, 24, SquareHarmonics(11), SquareHarmonics(5), 116), 20);
  add(MakeSwell("swell", static_cast<int>(swellBytes), 0x0CEA0004u, 120), 56);
  s[7].name = "wave carpet";
  s[8].name = "music by tarnik";
  return s;
}

void Bass(std::vector<Row>& rows, size_t at, const Chord& c, bool busy) {
  const std::string lo = c.bassLow, hi = c.bassHigh;
  Notes(rows, at, kBassCh, kBass,
        busy ? lo + " . " + lo + " " + hi + " . " + lo + " " + hi + " . " + lo + " . " + lo + " " + hi +
                   " . " + hi + " " + lo + " ."
             : lo + " . . . . . " + hi + " . " + lo + " . . . " + hi + " . . .");
}

void Arp(std::vector<Row>& rows, size_t at, const Chord& c) {
  const std::string fx = c.minor ? "!037" : "!047";
  std::string text;
  for (int r = 0; r < 16; ++r) text += (r % 2 == 0 ? std::string(c.arpRoot) + fx : fx) + " ";
  Notes(rows, at, kHarmony, kChip, text);
}

void Pad(std::vector<Row>& rows, size_t at, const Chord& c) {
  Notes(rows, at, kHarmony, c.minor ? kPadMinor : kPadMajor, c.padRoot);
}

void Struck(std::vector<Row>& rows, size_t at, const Chord& c) {
  Notes(rows, at, kHarmony, c.minor ? kRingMinor : kRingMajor, c.padRoot);
}

std::vector<Row> Compose(size_t swellBytes) {
  std::vector<Row> rows;
  const Chord* first[4] = {&kBm, &kG, &kD, &kA};
  static const char* const kBells[4] = {
      "F#2 . . . . . B-2 . . . . . D-3 . . .", "B-2 . . . . . . . A-2 . . . G-2 . . .",
      "A-2 . . . . . F#2 . . . . . D-2 . . .", "E-2 . . . . . . . C#2 . . . . . . ."};
  static const char* const kTune[4] = {
      "F#3 . . . E-3 . D-3 . . . B-2 . D-3 . E-3 .", "D-3 . . . . . B-2 . G-2 . . . B-2 . . .",
      "A-2 . . . D-3 . F#3 . A-3 . . . F#3 . E-3 .", "E-3 . . . . . C#3 . A-2 . . . C#3 . E-3 ."};
  // Section one: bars 1-4 chords and bells, 5-8 add the bass, 9-13 the
  // shaker beat, 10-13 the tune over a pad.
  for (int b = 0; b < kFirstBars; ++b) {
    const size_t at = static_cast<size_t>(b) * 16;
    const Chord& c = *first[b % 4];
    Struck(rows, at, c);
    if (b < 9) Struck(rows, at + 8, c);  // struck again on the half bar until the pad comes in
    Notes(rows, at, kTop, kBell, b < 9 ? kBells[b % 4] : kTune[(b - 9) % 4]);
    if (b >= 4) Bass(rows, at, c, false);
    // Until the bass comes in, its channel holds the chord as a pad that swells.
    if (b < 4)
      Notes(rows, at, kBassCh, c.minor ? kPadMinor : kPadMajor,
            c.padRoot + std::string("@") + std::to_string(24 + 8 * b));
    if (b >= 8)
      Drums(rows, at, kDrums, kKit, "K . H h S . H h h h H h S . H K");
    else if (b >= 4)
      Drums(rows, at, kDrums, kKit, "K . . . s . . . K . . K s . . .");  // a heartbeat under the bass
    if (b >= 9) Pad(rows, at + 8, c);
  }
  // The last bar before the wipe, at half pace: the swell rises into it;
  // everything else holds its breath.
  const size_t breakAt = kFirstBars * 16;
  Drums(rows, breakAt, kDrums, kKit, "K . . . . . . . S . s . S s S S");
  Notes(rows, breakAt, kHarmony, kRingMinor, "B-2");
  rows.resize(breakAt + 16);
  FitTicks(rows, 0, breakAt, static_cast<int>(breakAt) * kRowTicks);
  FitTicks(rows, breakAt, 16, kWipeTicks - static_cast<int>(breakAt) * kRowTicks);
  const int64_t swellTicks = static_cast<int64_t>(swellBytes) * 50 / kRate;
  size_t swellRow = 0;
  while (swellRow + 1 < rows.size() && TicksBefore(rows, swellRow + 1) <= kWipeTicks - swellTicks) ++swellRow;
  for (size_t r = swellRow; r < breakAt + 16; ++r) rows[r].ch[kTop] = Cell{};
  Drums(rows, swellRow, kTop, {{'W', kSwell, -1}}, "W");

  // Section two from the wipe: the full groove, eight-bar phrases.
  const Chord* second[8] = {&kBm, &kG, &kD, &kA, &kEm, &kG, &kFsm, &kFsm};
  static const char* const kLine[8] = {
      ". . B-2 . D-3 . F#3 . . . E-3 . D-3 . E-3 .", "D-3 . . . B-2 . G-2 . B-2 . D-3 . G-3 . F#3 .",
      "F#3 . . . A-3 . . . F#3 . D-3 . A-2 . D-3 .", "E-3 . . . C#3 . . . A-2 . C#3 . E-3 . A-3 .",
      "G-3 . . . E-3 . B-2 . . . E-3 . G-3 . B-3 .", "A-3 . . . G-3 . . . D-3 . B-2 . D-3 . G-3 .",
      "F#3 . . . C#3 . A-2 . C#3 . F#3 . A-3 . . .", "G#3 . . . F#3 . . . E-3 . C#3 . . . . ."};
  size_t at = breakAt + 16;
  for (int phrase = 0; phrase < 2; ++phrase) {
    for (int b = 0; b < 8; ++b) {
      const Chord& c = *second[b];
      const char* drums = b == 7 ? "K . H h S . H K . K S . S S S S" : "K . H h S . H K . K H h S . H h";
      Drums(rows, at, kDrums, kKit, drums);
      Bass(rows, at, c, true);
      if (phrase == 1)
        Arp(rows, at, c);
      else
        Pad(rows, at, c);
      Notes(rows, at, kTop, kLead, phrase == 1 ? kTune[b % 4] : kLine[b]);
      if (b == 0) Drums(rows, at, kTop, kKit, "C");
      FitTicks(rows, at, 16, 16 * kRowTicks);
      at += 16;
    }
  }
  // The last bar broadens (rows of 10 ticks) and climbs from E minor over
  // F sharp to the fly-through, where the tonic lands on one hit.
  Drums(rows, at, kDrums, kKit, "K . h . S . h K . K S . S S S S");
  Bass(rows, at, kEm, true);
  Notes(rows, at + 8, kBassCh, kBass, "F#1 . F#2 . F#1 F#2 C#2 F#2");
  Pad(rows, at, kEm);
  Pad(rows, at + 8, kFsm);
  Notes(rows, at, kTop, kLead, "G-3 . . . B-3 . . . A#3 . . . C#3 . F#3 A#3");
  FitTicks(rows, at, 16, 16 * kFinalRowTicks);
  at += 16;
  // The hit, and the whole band dies away in half a second, before the
  // morph stops the music.
  Drums(rows, at, kDrums, kKit, "K!A02 !A02 !A04 !A04");
  Notes(rows, at, kBassCh, kBass, "B-1!A02 !A02 !A04 !A04 =");
  Notes(rows, at, kHarmony, kRingMinor, "B-2!A02 !A02 !A04 !A04 =");
  Drums(rows, at, kTop, kKit, "C!A02 !A02 !A04 !A04");
  FitTicks(rows, at, 16, 16 * kFinalRowTicks);
  return rows;
}

}  // namespace

std::vector<uint8_t> ComposeWave() {
  Module m;
  m.title = "wave carpet";
  PackRows(Compose(20000), m);
  m.samples = MakeSamples(2);
  const size_t left = BytesLeft(m, kFileSize) + 2;
  if (left % 2 != 0 || left < 8000) throw std::logic_error("module 2 does not fit");
  m.patterns.clear();
  m.order.clear();
  PackRows(Compose(left), m);
  m.samples = MakeSamples(left);
  EndHeldNotes(m);
  return WriteModule(m);
}

}  // namespace music
