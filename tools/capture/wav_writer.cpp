/*
 * Samples are turned into little-endian bytes in a buffer that goes to the output in pieces. Open
 * queues a header with placeholder sizes, Add appends behind it, and Finish flushes the rest, then
 * overwrites the header of a file with the real sizes. A stream keeps its placeholders.
 */
#include "wav_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace capture {

namespace {

// Written a piece at a time: a few writes a second of the run.
constexpr size_t kBufferBytes = 64 * 1024;

// The array of 5 is four letters and the closing zero, which the loop leaves out.
void PutTag(std::vector<uint8_t>& b, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

void PutLe(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> WavHeader(uint64_t dataBytes, unsigned rate, bool streaming) {
  const uint32_t data = streaming ? 0xFFFFFFFFu : static_cast<uint32_t>(dataBytes);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, so 1000 data bytes give 1036.
  const uint32_t riff = streaming ? 0xFFFFFFFFu : static_cast<uint32_t>(36 + dataBytes);
  std::vector<uint8_t> b;
  b.reserve(44);
  PutTag(b, "RIFF");
  PutLe(b, riff, 4);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  PutLe(b, 16, 4);
  PutLe(b, 1, 2);  // PCM
  PutLe(b, 1, 2);  // mono
  PutLe(b, rate, 4);
  PutLe(b, rate * 2, 4);
  PutLe(b, 2, 2);
  PutLe(b, 16, 2);
  PutTag(b, "data");
  PutLe(b, data, 4);
  return b;
}

std::string WavLimit(unsigned rate) {
  char text[80];
  std::snprintf(text, sizeof text, "at most %.1f hours at %u Hz",
                static_cast<double>(kWavMostSamples) / rate / 3600.0, rate);
  return text;
}

bool WavWriter::Open(const std::string& path, unsigned rate, std::string& error) {
  rate_ = rate;
  samples_ = 0;
  buffer_.clear();
  if (!out_.Open(path, error)) return false;
  // A file's sizes are filled in at the end; until then they say "streaming".
  buffer_ = WavHeader(0, rate, true);
  buffer_.reserve(kBufferBytes);
  return true;
}

bool WavWriter::Add(const int16_t* samples, size_t count, std::string& error) {
  // Checked before anything is buffered, so a refused call leaves the count and the buffer as they
  // were.
  if (!out_.Streaming() && samples_ + count > kWavMostSamples) {
    errno = EFBIG;
    error = out_.Path() + ": longer than a WAV file can hold (" + WavLimit(rate_) + ")";
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const auto s = static_cast<uint16_t>(samples[i]);
    buffer_.push_back(static_cast<uint8_t>(s));
    buffer_.push_back(static_cast<uint8_t>(s >> 8));
    if (buffer_.size() >= kBufferBytes && !Flush(error)) return false;
  }
  samples_ += count;
  return true;
}

bool WavWriter::Flush(std::string& error) {
  const bool ok = out_.Write(buffer_.data(), buffer_.size(), error);
  buffer_.clear();
  return ok;
}

bool WavWriter::Finish(std::string& error) {
  if (!Flush(error)) return false;
  if (!out_.Streaming()) {
    const std::vector<uint8_t> header = WavHeader(samples_ * 2, rate_, false);
    // Writing at offset 0 replaces the 44 placeholder bytes with as many new ones; the samples
    // behind them stay put.
    const ssize_t n = ::pwrite(out_.Descriptor(), header.data(), header.size(), 0);
    if (n != static_cast<ssize_t>(header.size())) {
      // A short write sets no errno, so one is supplied for the reason text.
      if (n >= 0) errno = ENOSPC;
      error = host::ErrnoReason(out_.Path());
      return false;
    }
  }
  return out_.Commit(true, error);
}

}  // namespace capture
