// The three pieces of the show, each composed to fill its file exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "music/mod_format.h"
#include "music/synth.h"

namespace music {

std::vector<uint8_t> ComposeOpening();   // module 1: intro, title words, dot field
std::vector<uint8_t> ComposeWave();      // module 2: dot-picture wave and morph cloud
std::vector<uint8_t> ComposeFireSong();  // module 3: fire and burning credits

// A chord as the pieces write it; each piece makes its own kit and voices.
struct Chord {
  const char* padRoot;  // the chord sample's note
  bool minor;
  const char* bassLow;   // root of the bass line (the bass sample sits an octave down)
  const char* bassHigh;  // its octave
  const char* arpRoot;   // root for the chip arpeggio
};

// Sample data bytes a module of `fileSize` bytes has left for its stretchable
// sample, after the other samples and the patterns.
size_t BytesLeft(const Module& module, size_t fileSize);

}  // namespace music
