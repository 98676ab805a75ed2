// Module 3, "Ember Song": E minor at 132 beats a minute, under the fire and
// the burning credits, which repeat until the viewer presses Escape. Twelve
// four-bar patterns and five of them a whole tone up, most of them played
// twice over, fill the 128-entry order list with a set of over half an hour
// that never comes round the same way twice: verses, choruses, a rolling solo, a break on struck chords, a
// half-time breakdown that builds into a drop, and the key change.
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "music/pieces.h"
#include "music/score.h"

namespace music {
namespace {

constexpr size_t kFileSize = 89105;
constexpr uint8_t kBpm = 132;
constexpr int kRowTicks = 6;

enum Slot : uint8_t {
  kKick = 1,
  kSnare,
  kHat,
  kOpenHat,
  kCrash,
  kTom,
  kBass,
  kPadMinor,
  kPadMajor,
  kLead,
  kChip,
  kSwell,
  kRingMinor,
  kRingMajor,
};

enum Channel { kDrums = 0, kBassCh = 1, kHarmony = 2, kTop = 3 };

const std::vector<Drum> kKit = {{'K', kKick, -1},  {'S', kSnare, -1}, {'s', kSnare, 30},
                                {'H', kHat, -1},   {'h', kHat, 34},   {'O', kOpenHat, -1},
                                {'C', kCrash, -1}, {'T', kTom, -1},   {'W', kSwell, -1}};

// A chord by its root (semitones from C-1, E-1 to D#2) and its kind.
struct Key {
  int root;
  bool minor;
};

// The reversed-cymbal swell on the top channel, rising from row 58 into the
// next pattern's downbeat (6000 bytes at 132 beats a minute take six rows).
void Swell(std::vector<Row>& p) {
  for (size_t r = 57; r < 64; ++r) p[r].ch[kTop] = Cell{};
  Notes(p, 57, kTop, 0, "=");
  Drums(p, 58, kTop, kKit, "W");
}

constexpr Key kEm{4, true}, kC{12, false}, kG{7, false}, kD{14, false}, kAm{9, true}, kB{11, false};

std::vector<Sample> MakeSamples(size_t ringBytes) {
  std::vector<Sample> s;
  auto add = [&](Sample x, uint8_t volume) {
    x.volume = volume;
    s.push_back(std::move(x));
  };
  // A hard, bright kit: a short kick with a loud beater, a snare all rattle,
  // hats at full level.
  add(Saturate(MakeKick("kick", 2400, 210, 80, 124), 64), 56);
  add(Saturate(MakeSnare("snare", 3200, 230, 0xF1AE0001u, 124), 56), 64);
  add(MakeHat("hat", 1600, 0xF1AE0002u, 124), 52);
  add(MakeHat("open hat", 4800, 0xF1AE0003u, 124), 44);
  add(MakeCrash("crash", 9000, 0xF1AE0004u, 120), 36);
  add(MakeKick("tom", 2000, 280, 120, 120), 50);
  add(Saturate(Brighten(MakeToneLoop("bass", 64, 80, SawHarmonics(20), SawHarmonics(12), 120), 128), 48), 46);
  // Chords and lead driven hot: the fire's roar.
  add(Saturate(Brighten(MakeChordLoop("pad minor", 100, {{1, 1}, {6, 5}, {3, 2}, {2, 1}}, 12, 120), 128), 56),
      64);
  add(Saturate(Brighten(MakeChordLoop("pad major", 100, {{1, 1}, {5, 4}, {3, 2}, {2, 1}}, 12, 120), 128), 56),
      64);
  // The burning lead: a raw sawtooth that starts with its full edge.
  add(Saturate(Brighten(MakeToneLoop("lead", 32, 64, SawHarmonics(15), SawHarmonics(9), 122), 160), 40), 64);
  add(MakeToneLoop("chip", 32, 24, SquareHarmonics(11), SquareHarmonics(5), 116), 22);
  add(MakeSwell("swell", 6000, 0xF1AE0005u, 120), 48);
  const size_t minor = (ringBytes / 2) & ~size_t{1};
  add(Saturate(
          MakeChordRing("struck minor", static_cast<int>(minor), {{1, 1}, {6, 5}, {3, 2}, {2, 1}}, 10, 120),
          28),
      52);
  add(Saturate(MakeChordRing("struck major", static_cast<int>(ringBytes - minor),
                             {{1, 1}, {5, 4}, {3, 2}, {2, 1}}, 10, 120),
               28),
      52);
  s[4].name = "ember song";
  s[9].name = "music by tarnik";
  return s;
}

size_t BarAt(int bar) {
  return static_cast<size_t>(bar) * 16;
}

std::string Name(int note) {
  return NoteName(note);
}

// Bass figures over a chord (the bass sample sits an octave down).
void Bass(std::vector<Row>& p, int bar, Key k, int shift, bool octaves) {
  const std::string lo = Name(k.root + shift), hi = Name(k.root + shift + 12);
  Notes(p, BarAt(bar), kBassCh, kBass,
        octaves ? lo + " . " + hi + " . " + lo + " . " + hi + " . " + lo + " . " + hi + " . " + lo + " " +
                      hi + " " + lo + " " + hi
                : lo + " . . " + lo + " . . " + hi + " . " + lo + " . . " + lo + " . . " + hi + " " + lo);
}

void Pad(std::vector<Row>& p, int bar, Key k, int shift) {
  Notes(p, BarAt(bar), kHarmony, k.minor ? kPadMinor : kPadMajor, Name(k.root + shift + 12));
}

void Ring(std::vector<Row>& p, size_t at, Key k, int shift) {
  Notes(p, at, kHarmony, k.minor ? kRingMinor : kRingMajor, Name(k.root + shift + 12));
}

// The chord's three notes from its lowest, in root position or an inversion:
// whichever keeps the top note inside the period table (B-3), since a player
// that looks an arpeggio's note up past the table's end plays something
// octaves away, and the bottom note nearest `near`.
struct Voicing {
  int bottom;
  uint8_t param;
};

Voicing ArpVoicing(int root, bool minor, int near) {
  // Bottom note's distance from the root, and the arpeggio's two steps up.
  const Voicing shapes[2][3] = {{{0, 0x47}, {4, 0x38}, {7, 0x59}}, {{0, 0x37}, {3, 0x49}, {7, 0x58}}};
  Voicing best{-1, 0};
  int bestDistance = 0;
  for (const Voicing& v : shapes[minor ? 1 : 0]) {
    for (int octave = -3; octave <= 3; ++octave) {
      const int bottom = root + v.bottom + 12 * octave;
      const int top = bottom + std::max(v.param >> 4, v.param & 0xF);
      if (bottom < 0 || top > 35) continue;
      const int distance = std::abs(bottom - near);
      if (best.bottom < 0 || distance < bestDistance) best = {bottom, v.param}, bestDistance = distance;
    }
  }
  if (best.bottom < 0) throw std::logic_error("no voicing of the chord fits the period table");
  return best;
}

// The chip arpeggio: the chord's notes on every tick of the bar, the lowest
// struck again every `every` rows, around the octave above C-3.
void Arp(std::vector<Row>& p, int bar, Key k, int shift, Channel ch = kHarmony, int every = 4) {
  const int near = (k.root + shift < 12 ? k.root + shift + 12 : k.root + shift) + 12;
  const Voicing v = ArpVoicing(k.root + shift, k.minor, near);
  const std::string fx = "!0" + std::string(1, "0123456789ABCDEF"[v.param >> 4]) +
                         std::string(1, "0123456789ABCDEF"[v.param & 0xF]);
  std::string text;
  for (int r = 0; r < 16; ++r) text += (r % every == 0 ? Name(v.bottom) + fx : fx) + " ";
  Notes(p, BarAt(bar), ch, kChip, text);
}

void Lead(std::vector<Row>& p, int bar, const char* tune, int shift) {
  Notes(p, BarAt(bar), kTop, kLead, Transpose(tune, shift));
}

void Beat(std::vector<Row>& p, int bar, const char* text) {
  Drums(p, BarAt(bar), kDrums, kKit, text);
}

constexpr const char* kStraight = "K . H H S . H K H K H H S . O H";
constexpr const char* kBusy = "K H H H S H H K H K H H S H O H";
constexpr const char* kFill = "K . H K S . S K . K S S S T T T";

const Key kVerse[4] = {kEm, kC, kG, kD};
const Key kTurn[4] = {kAm, kC, kEm, kB};
const Key kLift[4] = {kC, kD, kEm, kEm};

std::vector<Row> Blank() {
  std::vector<Row> p(64);
  for (Row& r : p) {
    r.ticks = kRowTicks;
    r.bpm = kBpm;
  }
  return p;
}

// The fire catches: struck chords and a quiet arpeggio over ticking hats.
std::vector<Row> Intro(bool rise) {
  std::vector<Row> p = Blank();
  for (int b = 0; b < 4; ++b) {
    Ring(p, BarAt(b), kVerse[b], 0);
    Beat(p, b,
         rise ? (b == 3 ? "K . H . K . H h K . K H S S S S" : "K . H . K . H h K . H . K h H H")
              : "H . h . H . h H h . H . H . h h");
    if (rise || b >= 2) {
      Bass(p, b, kVerse[b], 0, false);
    } else {  // before the bass, its channel holds the chord as a quiet pad
      Notes(p, BarAt(b), kBassCh, kVerse[b].minor ? kPadMinor : kPadMajor, Name(kVerse[b].root + 12));
    }
    Arp(p, b, kVerse[b], 0, kTop);
  }
  if (rise) Swell(p);
  return p;
}

// Drums, bass and chords with a chip arpeggio on top: the floor the tunes
// stand on.
std::vector<Row> Groove(int shift) {
  std::vector<Row> p = Blank();
  for (int b = 0; b < 4; ++b) {
    Beat(p, b, b == 3 ? kFill : kBusy);
    Bass(p, b, kVerse[b], shift, false);
    Pad(p, b, kVerse[b], shift);
    Arp(p, b, kVerse[b], shift, kTop, 2);
  }
  Drums(p, 0, kTop, kKit, "C");
  return p;
}

std::vector<Row> Verse(bool second, int shift) {
  static const char* const kFirst[4] = {
      "E-3 . . . G-3 . . . F#3 . E-3 . D-3 . B-2 .", "C-3 . . . E-3 . G-3 . . . E-3 . C-3 . . .",
      "B-2 . . . D-3 . G-3 . . . F#3 . G-3 . A-3 .", "F#3 . . . . . D-3 . A-2 . . . D-3 . F#3 ."};
  static const char* const kSecond[4] = {
      "E-3 . . . G-3 . . . A-3 . G-3 . F#3 . E-3 .", "G-3 . . . E-3 . C-3 . . . E-3 . G-3 . . .",
      "D-3 . . . B-2 . G-2 . . . B-2 . D-3 . G-3 .", "F#3 . E-3 . D-3 . . . A-2 . B-2 . D-3 . = ."};
  std::vector<Row> p = Blank();
  for (int b = 0; b < 4; ++b) {
    Beat(p, b, second && b == 3 ? kFill : kStraight);
    Bass(p, b, kVerse[b], shift, false);
    Arp(p, b, kVerse[b], shift);
    Lead(p, b, (second ? kSecond : kFirst)[b], shift);
  }
  return p;
}

std::vector<Row> Chorus(bool second, int shift) {
  static const char* const kFirst[4] = {
      ". . A-2 . C-3 . E-3 . . . A-3 . G-3 . E-3 .", "G-3 . . . E-3 . C-3 . . . E-3 . G-3 . . .",
      "G-3 . . . F#3 . E-3 . . . B-2 . E-3 . G-3 .", "F#3 . . . D#3 . . . B-2 . . . A-2 . F#3 ."};
  static const char* const kSecond[4] = {
      ". . E-3 . G-3 . . . C-3 . E-3 . G-3 . A-3 .", "F#3 . . . A-3 . . . D-3 . F#3 . A-3 . F#3 .",
      "G-3 . . . . . . . E-3 . F#3 . G-3 . B-2 .", "E-3 . . . . . . . = . . . . . . ."};
  std::vector<Row> p = Blank();
  const Key* chords = second ? kLift : kTurn;
  for (int b = 0; b < 4; ++b) {
    Beat(p, b, b == 3 && second ? kFill : kBusy);
    Bass(p, b, chords[b], shift, true);
    Pad(p, b, chords[b], shift);
    Lead(p, b, (second ? kSecond : kFirst)[b], shift);
  }
  Drums(p, 0, kTop, kKit, "C");
  if (second) Swell(p);
  return p;
}

// Sixteenths broken over the chords with the lead: the fire at its hottest.
std::vector<Row> Solo() {
  static const char* const kRun[4] = {"E-3 B-2 G-2 B-2 E-3 B-2 G-2 B-2 E-3 B-2 G-2 B-2 F#3 B-2 G-2 B-2",
                                      "E-3 C-3 G-2 C-3 E-3 C-3 G-2 C-3 G-3 C-3 G-2 C-3 E-3 C-3 G-2 C-3",
                                      "D-3 B-2 G-2 B-2 D-3 B-2 G-2 B-2 G-3 B-2 G-2 B-2 D-3 B-2 G-2 B-2",
                                      "F#3 D-3 A-2 D-3 F#3 D-3 A-2 D-3 A-3 D-3 A-2 D-3 F#3 D-3 A-2 F#2"};
  std::vector<Row> p = Blank();
  for (int b = 0; b < 4; ++b) {
    Beat(p, b, b == 3 ? kFill : kBusy);
    Bass(p, b, kVerse[b], 0, true);
    Pad(p, b, kVerse[b], 0);
    Notes(p, BarAt(b), kTop, kLead, std::string(kRun[b]) + " ");
    for (int r = 0; r < 16; ++r) {  // accents on the beats, the rest a shade back
      Cell& c = p[BarAt(b) + static_cast<size_t>(r)].ch[kTop];
      c.effect = kSetVolume;
      c.param = r % 4 == 0 ? 46 : 32;
    }
  }
  return p;
}

// The break: struck chords over a soft pad and a bare bass, a snare run into
// what follows.
std::vector<Row> Fall() {
  std::vector<Row> p = Blank();
  for (int b = 0; b < 4; ++b) {
    Ring(p, BarAt(b), kTurn[b], 0);
    Ring(p, BarAt(b) + 10, kTurn[b], 0);
    // A soft pad on the lead's channel holds the chord between the strokes.
    Notes(p, BarAt(b), kTop, kTurn[b].minor ? kPadMinor : kPadMajor, Name(kTurn[b].root + 12) + "@44");
    Notes(p, BarAt(b), kBassCh, kBass, Name(kTurn[b].root) + " . . . . . . . " + Name(kTurn[b].root + 12));
  }
  Beat(p, 3, ". . . . . . . . S . s . S s S S");
  return p;
}

// The breakdown, at half the pace: chords twice a bar, a slow tune, no beat
// until the last bar.
std::vector<Row> Low() {
  static const char* const kSlow[4] = {
      "B-2 . . . . . . . G-2 . . . A-2 . B-2 .", "C-3 . . . . . . . E-3 . . . D-3 . C-3 .",
      "B-2 . . . . . . . . . . . E-3 . . .", "D#3 . . . . . . . F#3 . . . . . = ."};
  const Key chords[4] = {kEm, kC, kAm, kB};
  std::vector<Row> p = Blank();
  for (Row& r : p) r.ticks = 2 * kRowTicks;
  for (int b = 0; b < 4; ++b) {
    Ring(p, BarAt(b), chords[b], 0);
    Ring(p, BarAt(b) + 8, chords[b], 0);
    Notes(p, BarAt(b), kBassCh, kBass,
          Name(chords[b].root) + " . . . . . . . . . . . " + Name(chords[b].root + 12));
    Lead(p, b, kSlow[b], 0);
  }
  Beat(p, 3, "K . . . K . . . K . K . K K K K");
  return p;
}

// The build: the snare doubles every bar and rises, the swell lands on the drop.
std::vector<Row> Build() {
  std::vector<Row> p = Blank();
  Beat(p, 0, "K . H . S@40 . H . K . H . S@44 . H .");
  Beat(p, 1, "K H S@44 H K H S@46 H K H S@48 H K H S@50 H");
  Beat(p, 2, "K S@48 S@50 S@50 K S@52 S@52 S@54 K S@54 S@56 S@56 K S@58 S@60 S@62");
  Beat(p, 3, "S@56 S@58 S@60 S@62 S S S S S S S S S S S S");
  for (int b = 0; b < 4; ++b) {
    const Key k = b < 2 ? kEm : (b == 2 ? kC : kD);
    Notes(p, BarAt(b), kBassCh, kBass, Transpose("E-1 . . . E-1 . . . E-1 . . . E-1 . . .", k.root - 4));
    Pad(p, b, k, 0);
    Drums(p, BarAt(b), kTop, kKit,
          b < 2 ? ". . O . . . O . . . O . . . O ." : "O . H . O . H . O . H . O . H .");
  }
  Swell(p);
  return p;
}

// The drop: the lift chords hammered out, long lead notes over the arpeggio.
std::vector<Row> Drop(int shift) {
  static const char* const kLong[4] = {
      ". . G-3 . . . . . A-3 . . . G-3 . E-3 .", "F#3 . . . . . . . D-3 . . . F#3 . A-3 .",
      "G-3 . . . F#3 . . . E-3 . . . B-2 . . .", "E-3 . . . . . . . . . . . . . = ."};
  std::vector<Row> p = Blank();
  for (int b = 0; b < 4; ++b) {
    Beat(p, b, b == 3 ? kFill : kBusy);
    Bass(p, b, kLift[b], shift, true);
    Arp(p, b, kLift[b], shift);
    Lead(p, b, kLong[b], shift);
  }
  Drums(p, 0, kTop, kKit, "C");
  return p;
}

// The last pattern, for whoever is still watching: a chord that rings out.
std::vector<Row> End() {
  std::vector<Row> p = Blank();
  Drums(p, 0, kDrums, kKit, "K");
  Drums(p, 0, kTop, kKit, "C");
  Ring(p, 0, kEm, -12);
  Notes(p, 0, kBassCh, kBass, "E-1 . . . . . . . !A02 !A02 !A02 !A02 !A02 !A02 !A02 !A02 = .");
  return p;
}

enum Part : uint8_t {
  kIntro,
  kRise,
  kGroove,
  kVerseA,
  kVerseB,
  kChorusA,
  kChorusB,
  kFall,
  kSolo,
  kLow,
  kBuild,
  kDrop,
  kVerseAUp,
  kVerseBUp,
  kChorusAUp,
  kChorusBUp,
  kDropUp,
  kEnd,
};

std::vector<Row> Make(Part part) {
  switch (part) {
    case kIntro:
      return Intro(false);
    case kRise:
      return Intro(true);
    case kGroove:
      return Groove(0);
    case kVerseA:
      return Verse(false, 0);
    case kVerseB:
      return Verse(true, 0);
    case kChorusA:
      return Chorus(false, 0);
    case kChorusB:
      return Chorus(true, 0);
    case kFall:
      return Fall();
    case kSolo:
      return Solo();
    case kLow:
      return Low();
    case kBuild:
      return Build();
    case kDrop:
      return Drop(0);
    case kVerseAUp:
      return Verse(false, 2);
    case kVerseBUp:
      return Verse(true, 2);
    case kChorusAUp:
      return Chorus(false, 2);
    case kChorusBUp:
      return Chorus(true, 2);
    case kDropUp:
      return Drop(2);
    case kEnd:
      return End();
  }
  throw std::logic_error("no such part");
}

// The set, section by section: each comes back in another order and with
// other neighbours, and three times the whole band goes up a tone.
constexpr Part kSet[] = {
    kIntro,    kRise,     kGroove,    kVerseA,    kVerseB,    kChorusA,   kChorusB,   kFall,       // 8
    kVerseA,   kVerseB,   kChorusA,   kChorusB,   kSolo,      kSolo,      kGroove,    kFall,       // 16
    kLow,      kBuild,    kDrop,      kDrop,      kChorusA,   kChorusB,                            // 22
    kGroove,   kVerseB,   kVerseA,    kSolo,      kChorusB,   kChorusA,   kFall,                   // 29
    kVerseA,   kVerseB,   kChorusA,   kChorusB,   kDrop,      kDrop,                               // 35
    kLow,      kBuild,    kVerseAUp,  kVerseBUp,  kChorusAUp, kChorusBUp, kChorusAUp, kChorusBUp,  // 43
    kFall,     kGroove,   kSolo,      kSolo,      kVerseA,    kVerseB,    kChorusA,   kChorusB,    // 51
    kRise,     kGroove,   kDrop,      kDrop,      kFall,      kVerseB,    kVerseA,    kChorusB,
    kChorusA,                                                                                    // 60
    kSolo,     kGroove,   kLow,       kBuild,     kDrop,      kDrop,                             // 66
    kVerseAUp, kVerseBUp, kChorusAUp, kChorusBUp, kFall,                                         // 71
    kIntro,    kRise,     kGroove,    kVerseA,    kVerseB,    kChorusA,   kChorusB,              // 78
    kSolo,     kSolo,     kFall,      kLow,       kBuild,     kDrop,      kDrop,                 // 85
    kVerseB,   kVerseA,   kChorusA,   kChorusB,   kGroove,    kFall,                             // 91
    kChorusA,  kChorusB,  kSolo,      kVerseA,    kVerseB,    kDrop,      kDrop,                 // 98
    kLow,      kBuild,    kVerseAUp,  kVerseBUp,  kChorusAUp, kChorusBUp, kDropUp,    kDropUp,   // 106
    kFall,     kGroove,   kVerseA,    kVerseB,    kChorusA,   kChorusB,   kSolo,      kSolo,     // 114
    kLow,      kBuild,    kDrop,      kDrop,      kChorusA,   kChorusB,   kChorusA,   kChorusB,  // 122
    kFall,     kVerseA,   kVerseB,    kChorusA,   kChorusB,   kEnd,                              // 128
};
static_assert(sizeof kSet / sizeof kSet[0] == 128, "the order list holds 128 entries");

// Parts that play twice over (a pattern loop round the whole pattern): the
// four-bar patterns become eight-bar phrases, and the set lasts over half an
// hour. The rise and the build lead somewhere and play once, as does the end.
bool PlaysTwice(Part part) {
  return part != kRise && part != kBuild && part != kEnd;
}

// The first channel whose command column is free on both rows, -1 when none is.
int FreeOnBoth(const Pattern& p, int first, int last) {
  for (int ch = 0; ch < kChannels; ++ch) {
    const Cell& a = p.rows[static_cast<size_t>(first)][static_cast<size_t>(ch)];
    const Cell& b = p.rows[static_cast<size_t>(last)][static_cast<size_t>(ch)];
    if (a.effect == 0 && a.param == 0 && b.effect == 0 && b.param == 0) return ch;
  }
  return -1;
}

// The loop's start and its jump go in one channel: players that keep a loop
// start per channel (the Impulse way) would otherwise jump to a start the
// jumping channel never set, and play the set in half its time.
void LoopTwice(Module& m) {
  std::vector<bool> done(m.patterns.size(), false);
  for (size_t i = 0; i < m.order.size(); ++i) {
    const uint8_t p = m.order[i];
    if (!PlaysTwice(kSet[i]) || done[p]) continue;
    done[p] = true;
    const int ch = FreeOnBoth(m.patterns[p], 0, 63);
    if (ch < 0)
      throw std::logic_error("no free command column for a pattern loop: part " + std::to_string(kSet[i]));
    m.patterns[p].rows[0][static_cast<size_t>(ch)].effect = kExtended;
    m.patterns[p].rows[0][static_cast<size_t>(ch)].param = 0x60;
    m.patterns[p].rows[63][static_cast<size_t>(ch)].effect = kExtended;
    m.patterns[p].rows[63][static_cast<size_t>(ch)].param = 0x61;
  }
}

std::vector<Row> Compose() {
  std::vector<Row> song;
  for (Part part : kSet) {
    const std::vector<Row> p = Make(part);
    song.insert(song.end(), p.begin(), p.end());
  }
  return song;
}

}  // namespace

std::vector<uint8_t> ComposeFireSong() {
  Module m;
  m.title = "ember song";
  PackRows(Compose(), m);
  m.samples = MakeSamples(4);
  const size_t left = BytesLeft(m, kFileSize) + 4;
  if (left % 2 != 0 || left < 16000) throw std::logic_error("module 3 does not fit");
  m.samples = MakeSamples(left);
  LoopTwice(m);
  EndHeldNotes(m);
  return WriteModule(m);
}

}  // namespace music
