#include "music/synth.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace music {
namespace {

constexpr int64_t kHalfPiQ28 = 421657428;  // pi/2 in Q28

// Sine on the first quarter turn: q in 0..65536 stands for 0..pi/2; the
// Taylor polynomial to the 9th power (error about 4e-6), by Horner, in Q28.
int64_t QuarterSinQ28(int64_t q) {
  constexpr int64_t kOne = 1LL << 28;
  const int64_t x = (q * kHalfPiQ28) >> 16;
  const int64_t x2 = (x * x) >> 28;
  // The divisors are 8*9, 6*7, 4*5 and 2*3, so the nest unrolls to x - x^3/3! + x^5/5! - x^7/7! +
  // x^9/9!.
  int64_t t = kOne - x2 / 72;
  t = kOne - ((x2 * t) >> 28) / 42;
  t = kOne - ((x2 * t) >> 28) / 20;
  t = kOne - ((x2 * t) >> 28) / 6;
  return (x * t) >> 28;
}

// The factor 2^(-1/h) in Q30 that halves a level every h samples, from the
// series of e^-a with a = ln 2 / h (h of 8 or more).
int64_t DecayFactor(int halfLifeSamples) {
  constexpr int64_t kLn2Q30 = 744261118;
  // At h = 8, a is about 0.087 and the first dropped term, a^4/24, about 2e-6. Shorter half-lives
  // would make the cut series drift, hence the floor of 8 in Envelope.
  const int64_t a = kLn2Q30 / halfLifeSamples;
  const int64_t a2 = (a * a) >> 30;
  const int64_t a3 = (a2 * a) >> 30;
  return (1LL << 30) - a + a2 / 2 - a3 / 6;
}

struct Envelope {
  int64_t level = 1LL << 30;
  int64_t factor;
  explicit Envelope(int halfLife) : factor(DecayFactor(std::max(halfLife, 8))) {}
  int32_t Step() {  // Q15
    // Read before the decay, so the first step returns 32768, exactly 1.0, and Mul15 passes a
    // value through it unchanged.
    const int32_t out = static_cast<int32_t>(level >> 15);
    level = (level * factor) >> 30;
    return out;
  }
};

int32_t Mul15(int32_t a, int32_t b) {
  // The product needs 64 bits because callers also pass values beyond Q15, such as noise
  // differences.
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 15);
}

Sample Finish(const char* name, std::vector<int8_t> data, uint32_t loopStart, uint32_t loopLength) {
  Sample s;
  s.name = name;
  // Amiga modules count sample lengths in 16-bit words, so an odd size gets a silent byte; it goes
  // at the end, where it cannot shift the loop.
  if (data.size() % 2) data.push_back(0);
  s.data = std::move(data);
  s.loopStart = loopStart;
  s.loopLength = loopLength;
  return s;
}

// One-shots start on two zero bytes, where an Amiga player parks a finished voice.
Sample FinishOneShot(const char* name, std::vector<int8_t> data) {
  // Overwriting keeps the length and timing, but needs at least two samples of data.
  data[0] = 0;
  data[1] = 0;
  return Finish(name, std::move(data), 0, 0);
}

}  // namespace

int32_t Noise::Next() {
  // A xorshift step. The seed must not be zero: zero maps to itself, and the output would stick at
  // -32768.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return static_cast<int32_t>(state >> 16) - 32768;
}

int32_t SinQ15(uint32_t phase) {
  const uint32_t quadrant = phase >> 30;
  const int64_t q = (phase >> 14) & 0xFFFF;  // position in the quadrant, 0..65535
  // Bit 0 of the quadrant mirrors the quarter wave and bit 1 negates it. Phase 0x40000000 gives
  // quadrant 1 and q = 0, so the table end 65536 is used; the peak rounds to 32768 there, which
  // the clamp below brings back to 32767.
  int64_t v = (quadrant & 1) ? QuarterSinQ28(65536 - q) : QuarterSinQ28(q);
  v = (v + (1 << 12)) >> 13;
  if (v > 32767) v = 32767;
  return static_cast<int32_t>(quadrant & 2 ? -v : v);
}

std::vector<int32_t> AdditiveCycle(int length, const std::vector<int32_t>& amps) {
  std::vector<int32_t> out(length, 0);
  for (int i = 0; i < length; ++i) {
    int64_t sum = 0;
    for (size_t k = 0; k < amps.size(); ++k) {
      // Worked out afresh from i, so no rounding error builds up along the cycle; the cast drops
      // whole turns. With length 64, i = 16 and k = 1 (the second harmonic) the phase is 2^31,
      // half a turn.
      const uint32_t phase =
          static_cast<uint32_t>((static_cast<uint64_t>(i) * (k + 1) << 32) / static_cast<uint64_t>(length));
      sum += static_cast<int64_t>(amps[k]) * SinQ15(phase);
    }
    out[i] = static_cast<int32_t>(sum >> 15);
  }
  return out;
}

std::vector<int32_t> SawHarmonics(int count) {
  std::vector<int32_t> a(count);
  for (int k = 1; k <= count; ++k) a[k - 1] = 32767 / k;
  return a;
}

std::vector<int32_t> SquareHarmonics(int count) {
  std::vector<int32_t> a(count, 0);
  for (int k = 1; k <= count; k += 2) a[k - 1] = 32767 / k;
  return a;
}

std::vector<int32_t> PulseHarmonics(int count, int duty256) {
  // The k-th harmonic of a pulse is sin(pi k d) / k.
  std::vector<int32_t> a(count);
  for (int k = 1; k <= count; ++k) {
    // 512 units make a full turn, so k * duty256 stands for pi k d. At duty 128 the second
    // harmonic lands on half a turn and vanishes, and the third gets -10922: amplitudes may be
    // negative.
    const uint32_t phase = static_cast<uint32_t>((static_cast<uint64_t>(k) * duty256 % 512) << 23);
    a[k - 1] = SinQ15(phase) / k;
  }
  return a;
}

std::vector<int8_t> Normalize(const std::vector<int32_t>& signal, int peak) {
  // Starting at 1 keeps a silent signal from dividing by zero; it comes out as zeros.
  int32_t most = 1;
  for (int32_t v : signal) most = std::max(most, std::abs(v));
  std::vector<int8_t> out(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    const int64_t scaled = static_cast<int64_t>(signal[i]) * peak;
    // Round half away from zero so the shape stays symmetric.
    const int64_t q = scaled >= 0 ? (scaled + most / 2) / most : -((-scaled + most / 2) / most);
    out[i] = static_cast<int8_t>(q);
  }
  return out;
}

Sample Saturate(Sample sample, int drive16) {
  for (int8_t& v : sample.data) {
    // The clamp stops at the point where the cubic is flat and reaches full scale; beyond it the
    // curve would turn down again. With drive 16 a byte of 64 becomes x = 16512, y = 22671 and
    // finally 88.
    const int64_t x =
        std::clamp<int64_t>(static_cast<int64_t>(v) * 32767 * drive16 / (127 * 16), -32767, 32767);
    const int64_t y = (3 * x - x * x * x / (32767LL * 32767)) / 2;
    v = static_cast<int8_t>(y >= 0 ? (y * 127 + 16383) / 32767 : -((-y * 127 + 16383) / 32767));
  }
  return sample;
}

Sample Brighten(Sample sample, int amount256) {
  std::vector<int32_t> x(sample.data.begin(), sample.data.end());
  std::vector<int32_t> y(x.size());
  int most = 1;
  for (int8_t v : sample.data) most = std::max(most, std::abs(static_cast<int>(v)));
  const size_t loopEnd = sample.loopStart + sample.loopLength;
  for (size_t i = 0; i < x.size(); ++i) {
    // In the loop the sample before its first is its last, so the loop stays seamless.
    const int32_t before = i == 0 ? (sample.loopLength && sample.loopStart == 0 ? x[loopEnd - 1] : 0)
                           : sample.loopLength && i == sample.loopStart ? x[loopEnd - 1]
                                                                        : x[i - 1];
    y[i] = x[i] * 256 - before * amount256;
  }
  sample.data = Normalize(y, most);
  return sample;
}

Sample MakeKick(const char* name, int length, int startHz, int endHz, int peak) {
  std::vector<int32_t> s(length);
  uint32_t phase = 0;
  Envelope amp(length / 4);
  // The pitch falls from startHz towards endHz with a half-life of 180 samples.
  int64_t excess = static_cast<int64_t>(startHz - endHz) << 16;
  const int64_t drop = DecayFactor(180);
  for (int i = 0; i < length; ++i) {
    const int64_t hz16 = (static_cast<int64_t>(endHz) << 16) + excess;
    excess = (excess * drop) >> 30;
    phase += static_cast<uint32_t>((hz16 << 16) / kRate);
    int32_t v = Mul15(SinQ15(phase), amp.Step());
    // The click falls by 300 per sample from 7200, but FinishOneShot clears the first two samples,
    // so it is heard from 6600.
    if (i < 24) v += (24 - i) * 300;  // the beater's click
    s[i] = v;
  }
  return FinishOneShot(name, Normalize(s, peak));
}

Sample MakeSnare(const char* name, int length, int toneHz, uint32_t seed, int peak) {
  std::vector<int32_t> s(length);
  Noise noise{seed};
  Envelope body(length / 10), rattle(length / 5);
  uint32_t phase = 0;
  int32_t prev = 0, prev2 = 0;
  for (int i = 0; i < length; ++i) {
    const int32_t n = noise.Next();
    const int32_t bright = n - prev2;  // the rattle's band, round 2 kHz (as the hats)
    prev2 = prev;
    prev = n;
    phase += static_cast<uint32_t>((static_cast<int64_t>(toneHz) << 32) / kRate);
    s[i] = Mul15(SinQ15(phase), body.Step()) + Mul15(bright, rattle.Step()) * 3 / 2;
  }
  return FinishOneShot(name, Normalize(s, peak));
}

Sample MakeHat(const char* name, int length, uint32_t seed, int peak) {
  std::vector<int32_t> s(length);
  Noise noise{seed};
  Envelope amp(std::max(8, length / 3));
  int32_t prev = 0, prev2 = 0;
  for (int i = 0; i < length; ++i) {
    const int32_t n = noise.Next();
    // The difference over two samples keeps the band round a quarter of the
    // rate (2 kHz): the sizzle an 8000 Hz mix can carry, where a first
    // difference put the hiss at the top, which the player's interpolation
    // all but removes.
    s[i] = Mul15(n - prev2, amp.Step());
    prev2 = prev;
    prev = n;
  }
  return FinishOneShot(name, Normalize(s, peak));
}

Sample MakeCrash(const char* name, int length, uint32_t seed, int peak) {
  std::vector<int32_t> s(length);
  Noise noise{seed};
  Envelope amp(std::max(64, length / 7));
  // Six square partials at unrelated pitches give the metal; noise the wash.
  static const int kHz[6] = {523, 797, 1163, 1481, 1999, 2633};
  uint32_t phase[6] = {};
  int32_t prev = 0, prev2 = 0;
  for (int i = 0; i < length; ++i) {
    int32_t metal = 0;
    for (int k = 0; k < 6; ++k) {
      phase[k] += static_cast<uint32_t>((static_cast<int64_t>(kHz[k]) << 32) / kRate);
      metal += (phase[k] >> 31) ? 2500 : -2500;
    }
    const int32_t n = noise.Next();
    const int32_t wash = (n - prev2) / 2;  // the hats' band, round 2 kHz
    prev2 = prev;
    prev = n;
    const int32_t e = amp.Step();
    const int32_t attack = i < 40 ? i * 819 : 32767;
    s[i] = Mul15(Mul15(wash + metal, e), attack);
  }
  return FinishOneShot(name, Normalize(s, peak));
}

Sample MakeSwell(const char* name, int length, uint32_t seed, int peak) {
  std::vector<int32_t> s(length);
  Noise noise{seed};
  int32_t low = 0;
  for (int i = 0; i < length; ++i) {
    // Louder and brighter towards the end: the filter opens as it rises.
    const int32_t t = static_cast<int32_t>((static_cast<int64_t>(i) << 15) / length);  // 0..32767
    const int32_t n = noise.Next();
    // t is below 32768, so the shift never falls under 1. It drops by one at each quarter of the
    // length, and a smaller shift lets more treble through.
    const int shift = 4 - (t >> 13);  // 4, 3, 2, 1
    low += (n - low) >> shift;
    // Squaring t makes the rise slow at first: half way through, the gain is only a quarter.
    s[i] = Mul15(low, Mul15(t, t));
  }
  std::vector<int8_t> out = Normalize(s, peak);
  out[0] = out[1] = 0;
  return Finish(name, std::move(out), 0, 0);
}

Sample MakeToneLoop(const char* name, int cycleLength, int cycles, const std::vector<int32_t>& bright,
                    const std::vector<int32_t>& dull, int peak) {
  const std::vector<int32_t> a = AdditiveCycle(cycleLength, bright);
  const std::vector<int32_t> b = AdditiveCycle(cycleLength, dull);
  std::vector<int32_t> s(static_cast<size_t>(cycleLength) * cycles);
  Envelope mix(cycleLength * cycles / 5);
  for (int c = 0; c < cycles; ++c) {
    for (int i = 0; i < cycleLength; ++i) {
      // The last cycle must be free of the decaying mix, or its end would not meet its start when
      // it repeats. Both waves begin at zero, so the switch to pure dull makes no jump at the
      // boundary.
      const int32_t w = c == cycles - 1 ? 0 : mix.Step();  // the looped cycle is the dull one
      s[static_cast<size_t>(c) * cycleLength + i] = Mul15(a[i], w) + Mul15(b[i], 32767 - w);
    }
  }
  const uint32_t loop = static_cast<uint32_t>(cycleLength);
  return Finish(name, Normalize(s, peak), static_cast<uint32_t>(s.size()) - loop, loop);
}

Sample MakeChordLoop(const char* name, int rootCycles, const std::vector<Voice>& voices, int harmonics,
                     int peak) {
  const int length = kCycle * rootCycles;
  std::vector<int32_t> s(length, 0);
  for (const Voice& v : voices) {
    // Each voice must fit a whole number of cycles into the sample, or the loop would click. With
    // 4 root cycles, 5/4 gives 5 cycles and passes; 6/5 gives 24/5 and throws.
    if (rootCycles * v.num % v.den != 0) throw std::logic_error("chord voice does not loop");
    const int cycles = rootCycles * v.num / v.den;
    // Fewer harmonics for higher voices keeps them below the mixer's limit.
    const int count = std::max(1, harmonics * v.den / v.num);
    for (int twin = 0; twin < 2; ++twin) {
      // The twin makes one cycle more, still a whole number, so it loops too and beats against its
      // partner once per loop.
      const int n = cycles + twin;
      const uint32_t offset = twin ? 0x40000000u : 0;
      for (int i = 0; i < length; ++i) {
        int64_t sum = 0;
        const uint64_t base = (static_cast<uint64_t>(i) * n << 32) / static_cast<uint64_t>(length);
        for (int k = 1; k <= count; ++k) {
          // Scaling the quarter-turn offset by k moves all harmonics by the same time, which keeps
          // the saw shape of the twin.
          sum += static_cast<int64_t>(SinQ15(static_cast<uint32_t>(base * k) + offset * k)) * (32767 / k);
        }
        // Two bits more than Q15 needs, a quarter of the level, leaving headroom for the summed
        // voices.
        s[i] += static_cast<int32_t>(sum >> 17);
      }
    }
  }
  return Finish(name, Normalize(s, peak), 0, static_cast<uint32_t>(length));
}

Sample MakeChordRing(const char* name, int length, const std::vector<Voice>& voices, int harmonics,
                     int peak) {
  std::vector<int32_t> s(length, 0);
  for (const Voice& v : voices) {
    const int count = std::max(1, harmonics * v.den / v.num);
    for (int k = 1; k <= count; ++k) {
      // Frequency of partial k of this voice as a phase step per sample.
      const uint32_t step = static_cast<uint32_t>(((static_cast<uint64_t>(k) * v.num) << 32) /
                                                  (static_cast<uint64_t>(v.den) * kCycle));
      // A quarter of a percent sharp, for a slow beat. With no loop to close, the twin need not
      // complete whole cycles.
      const uint32_t detune = step + step / 400;
      // Higher partials die sooner: the first halves three times over the length, the sixth eight
      // times.
      Envelope e(length / (2 + k));
      uint32_t p1 = 0, p2 = 0x20000000u * static_cast<uint32_t>(k);
      for (int i = 0; i < length; ++i) {
        p1 += step;
        p2 += detune;
        const int32_t env = e.Step();
        s[i] += Mul15(SinQ15(p1) + SinQ15(p2), env) / k;
      }
    }
  }
  // The twins start part way through their cycles, so the sum does not begin near zero by itself.
  for (int i = 0; i < 32 && i < length; ++i) s[i] = s[i] * i / 32;  // no click at the start
  return FinishOneShot(name, Normalize(s, peak));
}

Sample MakeBell(const char* name, int length, int peak) {
  // Partials of a struck bar (ratios in 1/100), each with its own decay.
  static const int kRatio[5] = {100, 200, 276, 404, 540};
  static const int kLevel[5] = {32767, 16000, 12000, 7000, 4000};
  static const int kLife[5] = {5, 4, 2, 2, 1};
  std::vector<int32_t> s(length, 0);
  for (int k = 0; k < 5; ++k) {
    // The divisor is 3200, so ratio 100 makes a cycle of 32 samples, an octave above the kCycle
    // pitch.
    const uint32_t step =
        static_cast<uint32_t>((static_cast<uint64_t>(kRatio[k]) << 32) / (100ULL * kCycle / 2));
    // The lowest partial has a half-life of 5/24 of the length, the highest 1/24, so the strike is
    // bright and the tail nearly pure.
    Envelope e(length * kLife[k] / 24);
    uint32_t p = 0;
    for (int i = 0; i < length; ++i) {
      p += step;
      s[i] += Mul15(Mul15(SinQ15(p), kLevel[k]), e.Step());
    }
  }
  return FinishOneShot(name, Normalize(s, peak));
}

}  // namespace music
