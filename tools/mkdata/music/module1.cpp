// Module 1, "Zeltrax Opening": A minor at 125 beats a minute. Four bars of
// intro swell up to the first title word; then one bar per title word, each
// word landing on a downbeat with a crash, a bass note and a new chord; a
// short break on the last word; and the driving section under the dot field.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "music/pieces.h"
#include "music/score.h"
#include "music/title_timing.h"

namespace music {
namespace {

constexpr size_t kFileSize = 88713;
constexpr int64_t kFadeSamples = 60 * kOpeningMixRate;  // 1:00.00 at the show's rate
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

std::vector<Sample> MakeSamples(size_t swellBytes) {
  std::vector<Sample> s;
  auto add = [&](Sample x, uint8_t volume) {
    x.volume = volume;
    s.push_back(std::move(x));
  };
  add(Saturate(MakeKick("kick", 2400, 200, 78, 124), 80), 50);
  add(Saturate(MakeSnare("snare", 3400, 200, 0x5EED0001u, 124), 56), 64);
  add(MakeHat("hat", 2000, 0x5EED0002u, 124), 56);
  add(MakeHat("open hat", 3600, 0x5EED0003u, 124), 48);
  add(MakeKick("tom", 3000, 220, 95, 122), 50);
  add(MakeCrash("crash", 15000, 0x5EED0004u, 122), 40);
  add(Saturate(Brighten(MakeToneLoop("bass", 64, 80, SawHarmonics(28), SawHarmonics(12), 118), 128), 64), 38);
  add(Saturate(Brighten(MakeChordLoop("pad minor", 160, {{1, 1}, {6, 5}, {3, 2}, {2, 1}}, 14, 120), 128), 64),
      64);
  add(Saturate(Brighten(MakeChordLoop("pad major", 160, {{1, 1}, {5, 4}, {3, 2}, {2, 1}}, 14, 120), 128), 64),
      64);
  // The fanfare's brass: a narrow pulse that blares on the attack and mellows.
  add(Saturate(
          Brighten(MakeToneLoop("brass", 32, 64, PulseHarmonics(15, 56), PulseHarmonics(9, 88), 122), 160),
          64),
      64);
  add(MakeToneLoop("chip", 32, 24, SquareHarmonics(11), SquareHarmonics(5), 116), 24);
  add(MakeSwell("swell", static_cast<int>(swellBytes), 0x5EED0005u, 112), 36);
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

// The cue rows rely on libxmp's tick rounding at the show's 8000 Hz: it
// renders whole samples per tick, 2.5 / bpm seconds rounded down, so a bar
// is a little shorter than ProTracker's nominal one and the words land on
// rows only at this rate (title_timing.h).
int64_t BarSamples(int bpm) {
  return int64_t{16} * kRowTicks * (kOpeningMixRate * 5 / 2 / static_cast<unsigned>(bpm));
}

// The drive's one tempo, within 4 % of the last title bar, and its length of
// twelve bars or thirteen (with a roll before the end): the pair that brings
// the final hit nearest 1:00.00, where the dot field starts to fade.
struct DrivePlan {
  int bars;
  int bpm;
};

DrivePlan PlanDrive(int lastTitleBpm, int64_t driveStart) {
  DrivePlan best{12, lastTitleBpm};
  int64_t bestError = INT64_MAX;
  const int64_t last = BarSamples(lastTitleBpm);
  for (int bars = 12; bars <= 13; ++bars) {
    for (int bpm = 100; bpm <= 160; ++bpm) {
      if (std::abs(BarSamples(bpm) - last) * 100 > 4 * last) continue;
      const int64_t error = std::abs(driveStart + bars * BarSamples(bpm) - kFadeSamples);
      if (error < bestError) best = {bars, bpm}, bestError = error;
    }
  }
  return best;
}

// A title bar: its tempo, and where it starts in samples.
struct PlannedBar {
  int bpm;
  int64_t start;
};

// Lays bars of even rows (six ticks each, one tempo a bar, neighbours within
// 4 % of each other) from the module's start so that every title word starts
// on a row, within 10 ms, preferably on a beat, the first word and the end of
// the words on a downbeat. A beam search over the tempo of each bar.
std::vector<PlannedBar> PlanTitleBars(const std::vector<int64_t>& targets) {
  struct State {
    std::vector<PlannedBar> bars;
    size_t next;  // first target not yet placed
    int64_t cost;
    int64_t guess;  // cost plus how far the next target falls from a row if the tempo holds
  };
  constexpr int64_t kTolerance = 80;  // samples: 10 ms
  std::vector<State> beam = {{{}, 0, 0, 0}};
  while (true) {
    std::vector<State> grown;
    for (const State& st : beam) {
      if (st.next == targets.size()) return st.bars;
      const int64_t start = st.bars.empty() ? 0 : st.bars.back().start + BarSamples(st.bars.back().bpm);
      for (int bpm = 110; bpm <= 150; ++bpm) {
        const int64_t length = BarSamples(bpm);
        if (!st.bars.empty()) {
          const int64_t prev = BarSamples(st.bars.back().bpm);
          if (std::abs(length - prev) * 100 > 4 * prev) continue;
        }
        const int64_t row = length / 16;
        State n{st.bars, st.next, st.cost, 0};
        bool ok = true;
        while (ok && n.next < targets.size() && targets[n.next] < start + length - 5 * kTolerance) {
          const int64_t t = targets[n.next];
          const int64_t r = std::max<int64_t>(0, (t - start + row / 2) / row);
          const int64_t error = std::abs(start + r * row - t);
          const bool downbeatOnly = n.next == 0 || n.next + 1 == targets.size();
          // The dot field may appear a little off the drive's first downbeat.
          const int64_t tolerance = n.next + 1 == targets.size() ? 5 * kTolerance : kTolerance;
          if (error > tolerance || r > 15 || (downbeatOnly && r != 0)) {
            ok = false;
            break;
          }
          n.cost += error + (r % 4 ? 150 : 0) + (r % 2 ? 400 : 0);
          ++n.next;
        }
        if (!ok) continue;
        if (!st.bars.empty()) n.cost += 3 * std::abs(bpm - st.bars.back().bpm);
        n.bars.push_back({bpm, start});
        n.guess = n.cost;
        if (n.next < targets.size()) {
          const int64_t gap = targets[n.next] - (start + length);
          const int64_t off = gap % row;
          n.guess += gap < 2 * length ? std::min(off, row - off) : 0;
        }
        grown.push_back(std::move(n));
      }
    }
    if (grown.empty()) throw std::logic_error("no even tempo puts the title words on rows");
    std::stable_sort(grown.begin(), grown.end(),
                     [](const State& x, const State& y) { return x.guess < y.guess; });
    if (grown.size() > 20000) grown.resize(20000);
    beam = std::move(grown);
  }
}

std::vector<Row> Compose(size_t swellBytes) {
  std::vector<Row> rows;
  const auto words = TitleWordStartMicros();
  std::vector<int64_t> targets;  // in samples at the show's rate
  for (int64_t us : words) targets.push_back(us * kOpeningMixRate / 1000000);
  targets.push_back(TitleWordsEndMicros() * kOpeningMixRate / 1000000);  // the dot field appears
  const std::vector<PlannedBar> bars = PlanTitleBars(targets);
  // Every row of the title section, with its tempo, and the row of each word.
  for (const PlannedBar& bar : bars) {
    for (int r = 0; r < 16; ++r) {
      Row row;
      row.ticks = kRowTicks;
      row.bpm = static_cast<uint8_t>(bar.bpm);
      rows.push_back(row);
    }
  }
  size_t wordRow[kTitleWordCount + 1];
  for (size_t i = 0; i < targets.size(); ++i) {
    size_t r = 0;
    int64_t t = 0;
    while (t + BarSamples(rows[r].bpm) / 32 < targets[i]) t += BarSamples(rows[r++].bpm) / 16;
    wordRow[i] = r;
  }
  const size_t firstWord = wordRow[0];  // the intro's bars end there
  const size_t driveStart = wordRow[kTitleWordCount];
  rows.resize(driveStart);

  // Intro: the pad swells in over the first bar and a half.
  for (size_t r = 0; r < firstWord; ++r) {
    const int vol = r < 24 ? 16 + static_cast<int>(r) * 2 : 64;
    const std::string t = (r == 0 ? std::string("A-2") : std::string()) + "@" + std::to_string(vol);
    Notes(rows, r, kHarmony, kPadMinor, t);
  }
  const size_t introBar = firstWord - 64;  // four bars before the first word
  Notes(rows, introBar + 16, kHarmony, kPadMajor, "F-2@40");
  Notes(rows, introBar + 32, kHarmony, kPadMajor, "G-2");
  Notes(rows, introBar + 48, kHarmony, kPadMinor, "E-2");
  Notes(rows, introBar + 32, kBassCh, kBass, "G-1 . . . . . . . . . . . G-2 . G-1 .");
  Notes(rows, introBar + 48, kBassCh, kBass, "E-1 . . . . . . . E-2 . E-1 . E-2 . E-1 .");
  Drums(rows, introBar + 32, kDrums, kKit, "K . . . . . . . K . . . . . . .");
  Drums(rows, introBar + 48, kDrums, kKit, "K . . . s . . . S . s S S s . .");
  // The swell ends on the first word, where the crash cuts it at its loudest.
  const int64_t swellSamples = static_cast<int64_t>(swellBytes) * kOpeningMixRate / kRate;
  size_t swellRow = 0;
  int64_t t = 0;
  while (swellRow + 1 < firstWord && t + BarSamples(rows[swellRow].bpm) / 16 <= targets[0] - swellSamples) {
    t += BarSamples(rows[swellRow].bpm) / 16;
    ++swellRow;
  }
  Drums(rows, swellRow, kTop, {{'W', kSwell, -1}}, "W");

  // Title words: the beat runs on the bars, each word lands with a kick, a
  // crash, its bass note and its chord, wherever in the bar it falls.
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
  for (size_t bar = firstWord; bar + 16 <= wordRow[15]; bar += 16) {
    const int w = static_cast<int>((bar - firstWord) / 16);
    const char* drums = w < 3    ? "K . H H H . H H S . H H K . H ."
                        : w == 3 ? "K . H H H . H H S . H H K . s S"
                        : w < 11 ? "K . H H S . H H K H K H S . . ."
                        : w < 13 ? "K H H H S . H K H K H . s . . ."
                                 : "K H H H S . H K S H S . S S . .";
    Drums(rows, bar, kDrums, kKit, drums);
  }
  for (int w = 0; w < 15; ++w) {
    const size_t at = wordRow[w], next = wordRow[w + 1];
    const Chord& c = *title[w];
    Drums(rows, at, kDrums, kKit, "K");
    Notes(rows, at, kHarmony, c.minor ? kPadMinor : kPadMajor, c.padRoot);
    // The chord sinks before the next word so that its chord lands fresh.
    for (size_t r = std::max(at + 4, next - 5); r < next; ++r) Notes(rows, r, kHarmony, 0, "!A01");
    const std::string lo = c.bassLow, hi = c.bassHigh;
    const bool busy = w >= 12;
    for (size_t r = at; r < next; ++r) {
      const size_t k = (r - at) % 16;
      const bool strike = busy ? (k % 2 == 0 || k == 5 || k == 13) : k % 2 == 0;
      if (strike) Notes(rows, r, kBassCh, kBass, (k % 4 == 2 || k == 13) ? hi : lo);
    }
    Drums(rows, at, kTop, kKit, "X");
    std::string answer = kAnswer[w];
    Notes(rows, at, kTop, Slot::kLead, answer);
    rows.resize(driveStart);
    for (size_t r = next - 3; r < next; ++r) {  // a breath before the next word
      rows[r].ch[kTop] = Cell{};
      Notes(rows, r, kTop, 0, "=");
      if (rows[r].ch[kDrums].sample != kKick) rows[r].ch[kDrums] = Cell{};
      if (r + 2 >= next) {  // the bass too; a kick may push into the word
        rows[r].ch[kBassCh] = Cell{};
        Notes(rows, r, kBassCh, 0, "=");
      }
    }
  }
  // "SEE NOW": the hit, a breath, and a roll into the dot field.
  const size_t see = wordRow[15];
  static const char* const kRoll[16] = {"K", ".", "H", "H", "H", "H", ".", "T",
                                        "H", "T", "S", "S", "S", "S", "S", "S"};
  for (size_t r = see; r < driveStart; ++r) {
    const size_t k = std::min<size_t>(15, r - see + (16 - std::min<size_t>(16, driveStart - see)));
    rows[r].ch[kDrums] = Cell{};
    Drums(rows, r, kDrums, kKit, r == see ? "K" : kRoll[k]);
  }
  Notes(rows, see, kBassCh, kBass, "A-1");
  for (size_t r = see + 1; r < driveStart; ++r) rows[r].ch[kBassCh] = Cell{};
  Notes(rows, see, kHarmony, kPadMinor, "A-2");
  for (size_t r = see + 1; r < driveStart; ++r) rows[r].ch[kHarmony] = Cell{};
  for (size_t r = see + 7; r < driveStart; ++r) Notes(rows, r, kHarmony, 0, "!A02");
  Crash(rows, see);

  const DrivePlan drivePlan = PlanDrive(bars.back().bpm, targets.back());
  const int driveBpm = drivePlan.bpm;
  size_t at = driveStart;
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
  for (int b = 0; b < 12; ++b) {
    const char* drums = b % 4 == 3 ? "K . H H S . H K . K S . S S S S" : "K . H H S . H K . K H . S . H H";
    Bar(rows, at, *drive[b], drums, true, b < 4);
    if (b >= 4) Arp(rows, at, *drive[b]);
    Notes(rows, at, kTop, Slot::kLead, kTune[b]);
    if (b % 4 == 0) Crash(rows, at);
    at += 16;
  }
  if (drivePlan.bars == 13) {  // a bar more on the dominant, rolling into the end
    Bar(rows, at, kE, "K . S . K . S . K S K S S S S S", true, false);
    Arp(rows, at, kE);
    Notes(rows, at, kTop, Slot::kLead, "B-3 . . . A-3 . G#3 . . . E-3 . D-3 . B-2 .");
    at += 16;
  }
  Vibrato(rows, driveStart, at);
  // The end: one hit as the dot field's fade begins, and the band dies away
  // before the show stops the music.
  Drums(rows, at, kDrums, kKit, "K . !A04 !A04");
  Notes(rows, at, kBassCh, kBass, "A-1!A02 !A03 !A04 !A04 =");
  Notes(rows, at, kHarmony, kPadMinor, "A-2!A02 !A03 !A04 !A04 =");
  Drums(rows, at, kTop, kKit, "C !A03 !A04 !A04");
  rows.resize(at + 16);
  for (size_t r = driveStart; r < rows.size(); ++r) {
    rows[r].ticks = kRowTicks;
    rows[r].bpm = static_cast<uint8_t>(driveBpm);
  }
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
