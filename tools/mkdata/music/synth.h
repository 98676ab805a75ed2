// Integer synthesis of the instruments. Every sample is made for playback at
// the note C-2 (Amiga period 428, about 8287 samples per second); pitched
// sounds put the note C on a cycle of 64 samples, so every instrument and
// every chord sample agrees on the tuning.
#pragma once

#include <cstdint>
#include <vector>

#include "music/mod_format.h"

namespace music {

inline constexpr int32_t kRate = 8287;  // samples per second at C-2
inline constexpr int32_t kCycle = 64;   // samples per cycle of the note C at C-2

// A seeded generator of our own, so every build makes the same noise.
struct Noise {
  uint32_t state;
  int32_t Next();  // -32768..32767
};

// Sine of a phase where 2^32 is the full turn, in Q15 (-32767..32767).
int32_t SinQ15(uint32_t phase);

// One cycle of a band-limited wave of `length` samples: harmonic k has the
// amplitude amps[k-1] (Q15 fractions); the result is in Q15, unscaled.
std::vector<int32_t> AdditiveCycle(int length, const std::vector<int32_t>& amps);

// Harmonic amplitudes of a sawtooth, a square and a pulse of the given duty
// (in 1/256 of the cycle), with the first `count` harmonics.
std::vector<int32_t> SawHarmonics(int count);
std::vector<int32_t> SquareHarmonics(int count);
std::vector<int32_t> PulseHarmonics(int count, int duty256);

// Scales a Q15-ish signal so its largest magnitude becomes `peak` (1..127).
std::vector<int8_t> Normalize(const std::vector<int32_t>& signal, int peak);

// Drives a sample into a soft clip (the cubic 1.5 x - 0.5 x^3) by drive / 16:
// louder for the same peak, and rougher. Each byte is mapped on its own, so a
// loop stays seamless.
Sample Saturate(Sample sample, int drive16);

// Tilts a sample towards its upper harmonics: each byte less amount / 256 of
// the one before (the loop's last before its first), at the same peak.
Sample Brighten(Sample sample, int amount256);

// Drums.
Sample MakeKick(const char* name, int length, int startHz, int endHz, int peak);
Sample MakeSnare(const char* name, int length, int toneHz, uint32_t seed, int peak);
Sample MakeHat(const char* name, int length, uint32_t seed, int peak);
Sample MakeCrash(const char* name, int length, uint32_t seed, int peak);
// A rising noise swell that ends at its loudest (the sound of a reversed cymbal).
Sample MakeSwell(const char* name, int length, uint32_t seed, int peak);

// A pitched sound whose brightness falls from the first cycle to the last and
// then loops the last cycle: `cycles` cycles of `cycleLength` samples.
Sample MakeToneLoop(const char* name, int cycleLength, int cycles, const std::vector<int32_t>& bright,
                    const std::vector<int32_t>& dull, int peak);

// A chord held in a seamless loop: the root makes `rootCycles` cycles of
// 64 samples; each voice is (numerator, denominator) of the root frequency
// and is doubled one cycle sharp, which makes the chorus of the pad.
struct Voice {
  int num;
  int den;
};
Sample MakeChordLoop(const char* name, int rootCycles, const std::vector<Voice>& voices, int harmonics,
                     int peak);

// A struck chord that rings out without a loop: inharmonic-free partials of
// every voice, each decaying with its own rate, over `length` samples.
Sample MakeChordRing(const char* name, int length, const std::vector<Voice>& voices, int harmonics, int peak);

// A bell: a few inharmonic partials of the note C with slow decays.
Sample MakeBell(const char* name, int length, int peak);

}  // namespace music
