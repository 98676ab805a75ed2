// The soundtrack as a WAV file, written as it is rendered: the memory it
// takes stays the same however long the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/output_path.h"

namespace capture {

// The most samples a WAV file holds: the sizes in its header are 32-bit.
inline constexpr uint64_t kWavMostSamples = (0xFFFFFFFFull - 36) / 2;

// The header of mono 16-bit PCM: a file's gives its sizes; a stream's
// (dataBytes unknown) gives 0xFFFFFFFF for both, as streaming writers put
// them, which readers take as "until the end".
std::vector<uint8_t> WavHeader(uint64_t dataBytes, unsigned rate, bool streaming);

// "at most N hours at R Hz", what a WAV file holds at rate.
std::string WavLimit(unsigned rate);

class WavWriter {
 public:
  // Opens the output (see host::OutputFile) and writes the header. False
  // with "path: reason".
  bool Open(const std::string& path, unsigned rate, std::string& error);
  // The next samples. A file refuses what would pass the WAV limit, never
  // cutting its sizes short; false with "path: reason".
  bool Add(const int16_t* samples, size_t count, std::string& error);
  // Fills in the sizes (a file), syncs and renames it over its name, or
  // ends the stream. False with "path: reason".
  bool Finish(std::string& error);

  bool Streaming() const { return out_.Streaming(); }
  uint64_t Samples() const { return samples_; }

 private:
  bool Flush(std::string& error);

  host::OutputFile out_;
  unsigned rate_ = 0;
  uint64_t samples_ = 0;
  std::vector<uint8_t> buffer_;
};

}  // namespace capture
